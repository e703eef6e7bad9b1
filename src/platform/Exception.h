#pragma once

#include <exception>
#include <map>
#include <string>
#include <vector>

namespace platform {

// The interface layer's exception: a name, a reason, a dictionary of details and
// the call stack at the point it was made. Top-level handlers turn it into the
// alert text and the error-log entry.
class Exception : public std::exception {
public:
    using UserInfo = std::map<std::string, std::string>;

    Exception(std::string name, std::string reason, UserInfo userInfo = {});

    // Wraps any other exception so that handlers have one shape to report.
    static Exception fromCurrent(const std::exception_ptr& error);

    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }
    const UserInfo& userInfo() const { return m_userInfo; }
    const std::vector<void*>& callStackReturnAddresses() const { return m_callStack; }
    const char* what() const noexcept override { return m_reason.c_str(); }

    // "Reason :<reason>\n Dic:<user info>\n CallStacksArray:<addresses>"
    std::string handlerText() const;

    // The same descriptions the handler text uses, for logs.
    std::string userInfoDescription() const;
    std::string callStackDescription() const;
    // The symbol of each call-stack frame, as the linker's tables name it.
    std::vector<std::string> callStackSymbols() const;

private:
    std::string m_name;
    std::string m_reason;
    UserInfo m_userInfo;
    std::vector<void*> m_callStack;
};

} // namespace platform
