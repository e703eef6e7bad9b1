#include "Exception.h"

namespace SRVD {

Exception::Exception() : Exception(0, "Unknown exception") {}
Exception::Exception(std::int32_t code) : Exception(code, "Unknown exception") {}
Exception::Exception(std::int32_t code, const std::string& message) : m_code(code), m_message(message) {}
Exception::Exception(const std::string& message) : Exception(0, message) {}
Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return m_message.c_str();
}

void throwException(const std::string& message)
{
    Exception exception;
    exception.setMessage(message);
    throw exception;
}

} // namespace SRVD
