#include "StringFunctions.h"

namespace SRVD {

bool isEqualToStringIgnoringCase(const QString& string, const QString& other)
{
    return string.compare(other, Qt::CaseInsensitive) == 0;
}

QByteArray URLEncodedString(const QByteArray& utf8)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray encoded;
    encoded.reserve(utf8.size());
    for (const char character : utf8) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte == 0)
            break;
        if (byte == ' ') {
            encoded += '+';
        } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                   byte == '.' || byte == '-' || byte == '_' || byte == '~') {
            encoded += character;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

QString URLEncodedString(const QString& string)
{
    return QString::fromLatin1(URLEncodedString(string.toUtf8()));
}

} // namespace SRVD
