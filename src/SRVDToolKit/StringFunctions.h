#pragma once

#include <QByteArray>
#include <QString>

namespace SRVD {

bool isEqualToStringIgnoringCase(const QString& string, const QString& other);

// Form encoding of text: "+" for a blank; letters, digits and ".-_~" as they
// are; every other byte of the UTF-8 text as "%XX" (upper-case hex). The text
// ends at its first NUL.
QByteArray URLEncodedString(const QByteArray& utf8);
QString URLEncodedString(const QString& string);

} // namespace SRVD
