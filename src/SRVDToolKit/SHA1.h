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

    // Appends `num` bytes at `data`; no bytes is a no-op. False, with nothing
    // added, when the message would exceed the 2^61 - 1 bytes the padding can
    // count. A null `data` with bytes to add stops the process.
    bool addBytes(const void* data, std::size_t num);
    // Completes the padding and returns the digest. The object is spent afterwards.
    Digest getDigest();

    // Writes the `l` bytes at `c` as upper-case hexadecimal, two digits a byte,
    // NUL-terminated, into `out` (2 * l + 1 bytes), which is cleared first.
    // Null pointers or no bytes stop the process.
    static void hexPrinter(char* out, const unsigned char* c, std::size_t l);
    // Stores `value` most significant byte first; a null `byte` stops the process.
    static void storeBigEndianUint32(unsigned char* byte, std::uint32_t value);

private:
    void process();

    std::uint32_t m_h[5];
    unsigned char m_block[64];
    std::size_t m_unprocessedBytes;
    std::uint64_t m_total;
};

} // namespace SRVD
