#include "Base64.h"

#include <limits>

namespace SRVD {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int decodeValue(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

constexpr std::int64_t kMaxLength = std::numeric_limits<std::int32_t>::max();

std::size_t alphabetPrefixLength(const char* text)
{
    std::size_t m = 0;
    while (text && text[m] && decodeValue(static_cast<unsigned char>(text[m])) >= 0)
        ++m;
    return m;
}
} // namespace

std::int32_t base64EncodedLength(std::int32_t n)
{
    if (n < 0)
        return -1;
    const std::int64_t length = (static_cast<std::int64_t>(n) + 2) / 3 * 4 + 1;
    return length > kMaxLength ? -1 : static_cast<std::int32_t>(length);
}

std::int32_t base64Encode(char* out, const unsigned char* in, std::int32_t n)
{
    if (base64EncodedLength(n) < 0)
        return -1;
    char* p = out;
    std::int32_t i = 0;
    for (; i < n - 2; i += 3) {
        *p++ = kAlphabet[(in[i] >> 2) & 0x3F];
        *p++ = kAlphabet[((in[i] & 0x3) << 4) | (in[i + 1] >> 4)];
        *p++ = kAlphabet[((in[i + 1] & 0xF) << 2) | (in[i + 2] >> 6)];
        *p++ = kAlphabet[in[i + 2] & 0x3F];
    }
    if (i < n) {
        *p++ = kAlphabet[(in[i] >> 2) & 0x3F];
        if (i == n - 1) {
            *p++ = kAlphabet[(in[i] & 0x3) << 4];
            *p++ = '=';
        } else {
            *p++ = kAlphabet[((in[i] & 0x3) << 4) | (in[i + 1] >> 4)];
            *p++ = kAlphabet[(in[i + 1] & 0xF) << 2];
        }
        *p++ = '=';
    }
    *p++ = '\0';
    return static_cast<std::int32_t>(p - out);
}

std::int32_t base64DecodedLength(const char* text)
{
    return base64DecodedLengthOfCharacters(alphabetPrefixLength(text));
}

std::int32_t base64DecodedLengthOfCharacters(std::size_t m)
{
    // The largest m for which ((m + 3) / 4) * 3 + 1 still fits in 32 bits.
    constexpr std::size_t kMaxCharacters = static_cast<std::size_t>(kMaxLength - 1) / 3 * 4;
    if (m > kMaxCharacters)
        return -1;
    return static_cast<std::int32_t>((m + 3) / 4 * 3 + 1);
}

std::int32_t base64Decode(unsigned char* out, const char* text)
{
    const std::size_t length = alphabetPrefixLength(text);
    if (base64DecodedLengthOfCharacters(length) < 0)
        return -1;
    const auto m = static_cast<std::int64_t>(length);
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    unsigned char* p = out;
    std::int64_t i = 0;
    for (; i + 4 <= m; i += 4) {
        const int a = decodeValue(in[i]), b = decodeValue(in[i + 1]);
        const int c = decodeValue(in[i + 2]), d = decodeValue(in[i + 3]);
        *p++ = static_cast<unsigned char>((a << 2) | (b >> 4));
        *p++ = static_cast<unsigned char>((b << 4) | (c >> 2));
        *p++ = static_cast<unsigned char>((c << 6) | d);
    }
    const std::int64_t rest = m - i;
    if (rest >= 2) {
        const int a = decodeValue(in[i]), b = decodeValue(in[i + 1]);
        *p++ = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (rest == 3) {
            const int c = decodeValue(in[i + 2]);
            *p++ = static_cast<unsigned char>((b << 4) | (c >> 2));
        }
    }
    *p = '\0';
    return static_cast<std::int32_t>(p - out);
}

} // namespace SRVD
