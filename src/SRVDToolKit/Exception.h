#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace SRVD {

// The toolkit's own exception: thrown only for a refused number conversion or
// a mutex that cannot be made.
class Exception : public std::exception {
public:
    Exception();
    explicit Exception(std::int32_t code);
    Exception(std::int32_t code, const std::string& message);
    explicit Exception(const std::string& message);
    Exception(const Exception& other) = default;
    Exception& operator=(const Exception& other) = default;
    ~Exception() override;

    const char* what() const noexcept override;

    std::int32_t code() const { return m_code; }
    void setCode(std::int32_t code) { m_code = code; }
    const std::string& message() const { return m_message; }
    void setMessage(const std::string& message) { m_message = message; }

private:
    std::int32_t m_code;
    std::string m_message;
};

// How the toolkit throws: a default exception carrying the site's message.
[[noreturn]] void throwException(const std::string& message);

} // namespace SRVD
