#include "Exception.h"

#include <execinfo.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace platform {

namespace {
std::vector<void*> captureCallStack()
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // Drop the frame of this helper and of the constructor.
    std::vector<void*> stack;
    for (int i = 2; i < count; ++i)
        stack.push_back(frames[i]);
    return stack;
}
} // namespace

Exception::Exception(std::string name, std::string reason, UserInfo userInfo)
    : m_name(std::move(name)), m_reason(std::move(reason)), m_userInfo(std::move(userInfo)),
      m_callStack(captureCallStack())
{
}

Exception Exception::fromCurrent(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e;
    } catch (const std::exception& e) {
        return Exception("std::exception", e.what());
    } catch (...) {
    }
    return Exception("UnknownException", "Unknown exception");
}

std::string Exception::userInfoDescription() const
{
    if (m_userInfo.empty())
        return "(null)";
    std::ostringstream out;
    out << "{\n";
    for (const auto& [key, value] : m_userInfo)
        out << "    " << key << " = \"" << value << "\";\n";
    out << "}";
    return out.str();
}

std::string Exception::callStackDescription() const
{
    std::ostringstream out;
    out << "(\n";
    for (size_t i = 0; i < m_callStack.size(); ++i) {
        out << "    " << reinterpret_cast<std::uintptr_t>(m_callStack[i]);
        out << (i + 1 < m_callStack.size() ? ",\n" : "\n");
    }
    out << ")";
    return out.str();
}

std::vector<std::string> Exception::callStackSymbols() const
{
    std::vector<std::string> symbols;
    if (m_callStack.empty())
        return symbols;
    char** names = ::backtrace_symbols(m_callStack.data(), static_cast<int>(m_callStack.size()));
    if (!names)
        return symbols;
    for (size_t i = 0; i < m_callStack.size(); ++i)
        symbols.emplace_back(names[i] ? names[i] : "?");
    std::free(names);
    return symbols;
}

std::string Exception::handlerText() const
{
    return "Reason :" + m_reason + "\n Dic:" + userInfoDescription() + "\n CallStacksArray:" + callStackDescription();
}

} // namespace platform
