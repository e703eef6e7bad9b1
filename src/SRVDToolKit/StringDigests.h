#pragma once

#include <QString>

namespace SRVD {

// The MD5 digest of the text's UTF-8 bytes, as 32 lower-case hexadecimal digits.
QString SRVDMD5Hash(const QString& text);
// The CRC-32 (IEEE 802.3) of the text's UTF-8 bytes.
quint64 crc32(const QString& text);

} // namespace SRVD
