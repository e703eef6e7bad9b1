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
