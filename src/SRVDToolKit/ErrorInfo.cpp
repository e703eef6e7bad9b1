#include "ErrorInfo.h"

namespace SRVD {

namespace {
const char* const kUnknownError = "Unknown Error";
const char* const kUnknownStackTrace = "Unknown Stack Trace";
} // namespace

ErrorInfo::ErrorInfo() : ErrorInfo(0, kUnknownError, kUnknownStackTrace) {}
ErrorInfo::ErrorInfo(std::int32_t code) : ErrorInfo(code, kUnknownError, kUnknownStackTrace) {}
ErrorInfo::ErrorInfo(std::int32_t code, const std::string& message) : ErrorInfo(code, message, kUnknownStackTrace) {}
ErrorInfo::ErrorInfo(const std::string& message) : ErrorInfo(0, message, kUnknownStackTrace) {}
ErrorInfo::ErrorInfo(std::int32_t code, const std::string& message, const std::string& stackTrace)
    : m_code(code), m_message(message), m_stackTrace(stackTrace)
{
}

void reportError(ErrorInfo** slot, const std::string& message)
{
    if (slot)
        *slot = new ErrorInfo(message);
}

} // namespace SRVD
