#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace backupformat {

// Appends big-endian fields to a byte string.
class ByteWriter {
public:
    void writeU8(std::uint8_t value) { writeBigEndian(value, 1); }
    void writeU16(std::uint16_t value) { writeBigEndian(value, 2); }
    void writeU32(std::uint32_t value) { writeBigEndian(value, 4); }
    void writeU64(std::uint64_t value) { writeBigEndian(value, 8); }
    void writeBytes(std::string_view bytes) { m_bytes.append(bytes); }

    const std::string& bytes() const { return m_bytes; }

private:
    void writeBigEndian(std::uint64_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }

    std::string m_bytes;
};

} // namespace backupformat
