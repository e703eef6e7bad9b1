#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace SRVD {

// SHA-1 (FIPS 180-1), fed incrementally. The message length is counted in
// 64 bits, so any message that fits in memory can be digested.
class SHA1 {
public:
    using Digest = std::array<unsigned char, 20>;

    SHA1();
    ~SHA1();
    SHA1(const SHA1&) = delete;
    SHA1& operator=(const SHA1&) = delete;

    // Appends bytes to the message; no bytes is a no-op. False, with nothing
    // added, when the message would exceed the 2^61 - 1 bytes the padding can count.
    bool addBytes(const void* data, std::size_t count);
    // Completes the padding and returns the digest. The object is spent afterwards.
    Digest getDigest();

    // Upper-case hexadecimal, two digits a byte, NUL-terminated (2 * count + 1 bytes).
    static void hexPrinter(char* out, const unsigned char* bytes, std::size_t count);
    static void storeBigEndianUint32(unsigned char* bytes, std::uint32_t value);

private:
    void process();

    std::uint32_t m_h[5];
    unsigned char m_block[64];
    std::size_t m_pending;
    std::uint64_t m_total;
};

} // namespace SRVD
