#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// A picture file of the device's data (a contact's photo, a message's
// preview), decoded at the size it is shown: never larger than the box it is
// shown in, whatever size the file claims. Anything but a regular file, a file
// over kMaxFileBytes or a picture over kMaxPixels gives a null image, so a
// hostile file can neither block the reader nor take the memory. Any thread.
class PictureFile {
public:
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxPixels = 100'000'000;

    static QImage read(const QString& path, const QSize& box);
    // The same for a picture held in memory.
    static QImage decode(const QByteArray& bytes, const QSize& box);
};
