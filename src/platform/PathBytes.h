#pragma once

#include <QString>
#include <QUrl>

#include <string>
#include <string_view>

// File names are bytes, on the device as on this computer, and need not be
// UTF-8. In a QString a name keeps its bytes this way: valid UTF-8 is decoded
// as usual, and each byte that is not part of a valid sequence becomes the
// lone low surrogate U+DC00 + byte (U+DC80 to U+DCFF), which no valid UTF-8
// decodes to. Such a text goes back to exactly the bytes it came from.
class PathBytes {
public:
    // The bytes as text, every byte kept.
    static QString toText(std::string_view bytes);
    // The bytes a text from toText() came from; other characters as UTF-8
    // (a lone surrogate outside the escape range as U+FFFD).
    static std::string toBytes(QStringView text);
    // The text as it is shown: every lone surrogate as U+FFFD.
    static QString shown(const QString& text);
    // The file URL of a path of this computer, with its bytes.
    static QUrl localFileUrl(const QString& path);
    // The path of a local file URL, with its bytes; empty for any other URL.
    static QString fromLocalFileUrl(const QUrl& url);
};
