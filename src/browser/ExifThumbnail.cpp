#include "ExifThumbnail.h"

#include "JpegThumbnailDecoder.h"

#include <libexif/exif-data.h>

#include <QTransform>

#include <cstdint>
#include <limits>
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

ExifPointer parse(std::string_view head)
{
    if (head.empty() || head.size() > std::numeric_limits<unsigned int>::max())
        return nullptr;
    return ExifPointer(exif_data_new_from_data(reinterpret_cast<const unsigned char*>(head.data()),
                                               static_cast<unsigned int>(head.size())));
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
