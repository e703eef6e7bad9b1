#pragma once

#include <QImage>

#include <string>
#include <string_view>

// The small picture a camera stores in a JPEG's EXIF block, which comes within
// the file's first 64 KiB: enough for a thumbnail without reading the photo.
class ExifThumbnail {
public:
    // How much of the start of a file holds the whole EXIF block.
    static constexpr std::size_t kHeadBytes = 64 * 1024;

    // The embedded picture, fitted into `side` x `side` and turned as the
    // photo's orientation says; null when the bytes (the start of a file)
    // carry none or it cannot be decoded.
    static QImage read(const std::string& head, int side);
    // `image` (the whole photo) turned as the EXIF block in `head` says the
    // camera was held; as it is when there is none. `head` is the start of the
    // file as far as it was read: the block is found behind whatever segments
    // come before it (comments, other application data) wherever it ends in it.
    static QImage orientedAsShot(const QImage& image, std::string_view head);
};
