#include "SHA1.h"

#include "Check.h"

#include <cstdint>
#include <cstring>

namespace SRVD {

namespace {
constexpr std::uint64_t kMaxMessageBytes = (std::uint64_t(1) << 61) - 1;

std::uint32_t rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}
} // namespace

SHA1::SHA1()
    : m_h{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u}, m_block{}, m_unprocessedBytes(0), m_total(0)
{
}

SHA1::~SHA1()
{
    // Leave no trace of the message in memory.
    volatile unsigned char* block = m_block;
    for (std::size_t i = 0; i < sizeof m_block; ++i)
        block[i] = 0;
    volatile std::uint32_t* h = m_h;
    for (int i = 0; i < 5; ++i)
        h[i] = 0;
    m_unprocessedBytes = 0;
    m_total = 0;
}

bool SHA1::addBytes(const void* data, std::size_t num)
{
    if (num == 0)
        return true;
    SRVD_CHECK(data);
    if (num > kMaxMessageBytes - m_total)
        return false;
    m_total += num;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (num > 0) {
        const std::size_t needed = 64 - m_unprocessedBytes;
        SRVD_CHECK(needed > 0);
        const std::size_t take = num < needed ? num : needed;
        std::memcpy(m_block + m_unprocessedBytes, bytes, take);
        m_unprocessedBytes += take;
        bytes += take;
        num -= take;
        if (m_unprocessedBytes == 64)
            process();
    }
    return true;
}

SHA1::Digest SHA1::getDigest()
{
    const std::uint64_t bitLength = m_total * 8;
    m_block[m_unprocessedBytes++] = 0x80;
    if (m_unprocessedBytes > 56) {
        std::memset(m_block + m_unprocessedBytes, 0, 64 - m_unprocessedBytes);
        m_unprocessedBytes = 64;
        process();
    }
    SRVD_CHECK(m_unprocessedBytes <= 56);
    std::memset(m_block + m_unprocessedBytes, 0, 56 - m_unprocessedBytes);
    storeBigEndianUint32(m_block + 56, std::uint32_t(bitLength >> 32));
    storeBigEndianUint32(m_block + 60, std::uint32_t(bitLength));
    m_unprocessedBytes = 64;
    process();
    Digest digest;
    for (int i = 0; i < 5; ++i)
        storeBigEndianUint32(digest.data() + 4 * i, m_h[i]);
    return digest;
}

void SHA1::hexPrinter(char* out, const unsigned char* c, std::size_t l)
{
    static const char kDigits[] = "0123456789ABCDEF";
    constexpr std::size_t kMaxBytes = (SIZE_MAX - 1) / 2; // 2 * l + 1 must not wrap
    if (out && l <= kMaxBytes)
        std::memset(out, 0, 2 * l + 1);
    SRVD_CHECK(out);
    SRVD_CHECK(c);
    SRVD_CHECK(l > 0);
    SRVD_CHECK(l <= kMaxBytes);
    for (std::size_t i = 0; i < l; ++i) {
        out[2 * i] = kDigits[c[i] >> 4];
        out[2 * i + 1] = kDigits[c[i] & 0xF];
    }
}

void SHA1::storeBigEndianUint32(unsigned char* byte, std::uint32_t value)
{
    SRVD_CHECK(byte);
    byte[0] = static_cast<unsigned char>(value >> 24);
    byte[1] = static_cast<unsigned char>(value >> 16);
    byte[2] = static_cast<unsigned char>(value >> 8);
    byte[3] = static_cast<unsigned char>(value);
}

void SHA1::process()
{
    SRVD_CHECK(m_unprocessedBytes == 64);
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(m_block[4 * i]) << 24) | (std::uint32_t(m_block[4 * i + 1]) << 16) |
               (std::uint32_t(m_block[4 * i + 2]) << 8) | std::uint32_t(m_block[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
    m_unprocessedBytes = 0;
}

} // namespace SRVD
