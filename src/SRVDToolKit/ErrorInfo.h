#pragma once

#include <cstdint>
#include <string>

namespace SRVD {

// The error record that reporting functions hand to their caller through an
// error slot (`ErrorInfo**`, last parameter): on failure, when the slot is not
// null, a new record is stored there and the caller owns it.
class ErrorInfo {
public:
    ErrorInfo();
    explicit ErrorInfo(std::int32_t code);
    ErrorInfo(std::int32_t code, const std::string& message);
    explicit ErrorInfo(const std::string& message);
    ErrorInfo(std::int32_t code, const std::string& message, const std::string& stackTrace);

    std::int32_t code() const { return m_code; }
    void setCode(std::int32_t code) { m_code = code; }
    const std::string& message() const { return m_message; }
    void setMessage(const std::string& message) { m_message = message; }
    const std::string& stackTrace() const { return m_stackTrace; }
    void setStackTrace(const std::string& stackTrace) { m_stackTrace = stackTrace; }

private:
    std::int32_t m_code;
    std::string m_message;
    std::string m_stackTrace;
};

// Stores a new record made from `message` in the slot, when there is one.
void reportError(ErrorInfo** slot, const std::string& message);

} // namespace SRVD
