#include "ByteReader.h"

namespace backupformat {

bool ByteReader::readBigEndian(std::size_t width, std::uint64_t& value)
{
    if (m_failed || m_bytes.size() - m_position < width) {
        m_failed = true;
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(m_bytes[m_position + i]);
    m_position += width;
    return true;
}

bool ByteReader::readU8(std::uint8_t& value)
{
    std::uint64_t wide = 0;
    const bool ok = readBigEndian(1, wide);
    value = static_cast<std::uint8_t>(wide);
    return ok;
}

bool ByteReader::readU16(std::uint16_t& value)
{
    std::uint64_t wide = 0;
    const bool ok = readBigEndian(2, wide);
    value = static_cast<std::uint16_t>(wide);
    return ok;
}

bool ByteReader::readU32(std::uint32_t& value)
{
    std::uint64_t wide = 0;
    const bool ok = readBigEndian(4, wide);
    value = static_cast<std::uint32_t>(wide);
    return ok;
}

bool ByteReader::readU64(std::uint64_t& value)
{
    return readBigEndian(8, value);
}

bool ByteReader::readBytes(std::size_t count, std::string& value)
{
    if (m_failed || m_bytes.size() - m_position < count) {
        m_failed = true;
        return false;
    }
    value.assign(m_bytes.substr(m_position, count));
    m_position += count;
    return true;
}

} // namespace backupformat
