#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace backupformat {

// Reads big-endian fields from a byte string. Every read checks that the bytes
// are there; after a failed read the reader stays failed.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) {}

    bool readU8(std::uint8_t& value) { return readNumber(value); }
    bool readU16(std::uint16_t& value) { return readNumber(value); }
    bool readU32(std::uint32_t& value) { return readNumber(value); }
    bool readU64(std::uint64_t& value) { return readNumber(value); }
    bool readBytes(std::size_t count, std::string& value);

    bool atEnd() const { return m_position == m_bytes.size(); }
    bool failed() const { return m_failed; }
    std::size_t position() const { return m_position; }

private:
    bool readBigEndian(std::size_t width, std::uint64_t& value);
    template <typename Number>
    bool readNumber(Number& value)
    {
        std::uint64_t wide = 0;
        const bool ok = readBigEndian(sizeof(Number), wide);
        value = static_cast<Number>(wide);
        return ok;
    }

    std::string_view m_bytes;
    std::size_t m_position = 0;
    bool m_failed = false;
};

} // namespace backupformat
