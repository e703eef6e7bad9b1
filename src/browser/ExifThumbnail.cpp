#include "ExifThumbnail.h"

#include "JpegThumbnailDecoder.h"

#include <libexif/exif-data.h>

#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {
// An EXIF block holds at most 64 KiB: a picture in it that claims more pixels is damaged.
constexpr std::uint64_t kMaxPixels = 4096ull * 4096;

struct ExifDataUnref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// EXIF orientations 2 to 8: mirrored and turned as the camera was held.
QImage oriented(const QImage& image, int orientation)
{
    QTransform turn;
    bool mirror = false;
    switch (orientation) {
    case 2: mirror = true; break;
    case 3: turn.rotate(180); break;
    case 4:
        mirror = true;
        turn.rotate(180);
        break;
    case 5:
        mirror = true;
        turn.rotate(270);
        break;
    case 6: turn.rotate(90); break;
    case 7:
        mirror = true;
        turn.rotate(90);
        break;
    case 8: turn.rotate(270); break;
    default: return image;
    }
    const QImage mirrored = mirror ? image.mirrored(true, false) : image;
    return turn.isIdentity() ? mirrored : mirrored.transformed(turn);
}

using ExifPointer = std::unique_ptr<ExifData, ExifDataUnref>;

unsigned char byteAt(std::string_view bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

// The EXIF block of the JPEG that `head` starts: the payload of the first
// APP1 segment that begins "Exif\0\0", as far as `head` holds it. The
// segments before it are walked whatever they are (comments, other
// application data, tables); empty when the image data, the end of the
// image, damage or the end of `head` comes first.
std::string_view exifBlock(std::string_view head)
{
    constexpr std::string_view kExifHeader("Exif\0\0", 6);
    if (head.size() < 2 || byteAt(head, 0) != 0xff || byteAt(head, 1) != 0xd8)
        return {};
    std::size_t at = 2;
    // A segment: 0xff, its marker, then a big-endian length that counts itself.
    while (at + 4 <= head.size()) {
        if (byteAt(head, at) != 0xff)
            return {};
        const unsigned char marker = byteAt(head, at + 1);
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // markers that carry nothing
            at += 2;
            continue;
        }
        // The start of the image data or of another image, its end, or no marker at all.
        if (marker == 0xda || marker == 0xd8 || marker == 0xd9 || marker == 0x00)
            return {};
        const std::size_t length = (std::size_t{byteAt(head, at + 2)} << 8) | byteAt(head, at + 3);
        if (length < 2)
            return {};
        const std::size_t payload = at + 4;
        const std::size_t end = at + 2 + length;
        if (marker == 0xe1 && head.substr(payload, kExifHeader.size()) == kExifHeader)
            return head.substr(payload, std::min(end, head.size()) - payload);
        at = end;
    }
    return {};
}

ExifPointer parse(std::string_view head)
{
    const std::string_view block = exifBlock(head);
    if (block.empty())
        return nullptr;
    return ExifPointer(exif_data_new_from_data(reinterpret_cast<const unsigned char*>(block.data()),
                                               static_cast<unsigned int>(block.size())));
}

QImage turnedAsShot(const QImage& image, ExifData* exif)
{
    int orientation = 1;
    if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
        entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2)
        orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    return oriented(image, orientation);
}
} // namespace

QImage ExifThumbnail::read(const std::string& head, int side)
{
    const ExifPointer exif = parse(head);
    if (!exif || !exif->data || exif->size == 0)
        return QImage();
    const QImage image = JpegThumbnailDecoder::decode(
        std::string(reinterpret_cast<const char*>(exif->data), exif->size), side, kMaxPixels);
    return image.isNull() ? image : turnedAsShot(image, exif.get());
}

QImage ExifThumbnail::orientedAsShot(const QImage& image, std::string_view head)
{
    const ExifPointer exif = parse(head);
    return exif ? turnedAsShot(image, exif.get()) : image;
}
