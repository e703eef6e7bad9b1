/*
 * Builds JPEG data for tests by splicing extra segments into an existing photo. The builders for a
 * thumbnail and for an orientation each fill a libexif structure and pass it to withExif, which
 * serializes it and inserts it right after the photo's first two bytes. Those must be the
 * start-of-image marker, since nothing here checks them.
 */
#include "ExifJpeg.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {
// `photo` with the EXIF block `exif` in an APP1 segment after its start of
// image, behind the segments `before`.
std::string withExif(const std::string& photo, ExifData* exif, const std::string& before)
{
    unsigned char* block = nullptr;
    unsigned int blockSize = 0;
    // libexif allocates the block and leaves it to the caller, hence the free once its bytes are
    // copied.
    exif_data_save_data(exif, &block, &blockSize);
    const std::string file = photo.substr(0, 2) + before +
                             segment(0xe1, std::string(reinterpret_cast<const char*>(block), blockSize)) +
                             photo.substr(2);
    std::free(block);
    return file;
}
} // namespace

std::string segment(unsigned char marker, const std::string& payload)
{
    // The length field counts its own two bytes but not the marker, high byte first: a payload of
    // 60000 gives 60002, written as EA 62. Sixteen bits limit a payload to 65533 bytes.
    const std::size_t length = payload.size() + 2;
    return std::string("\xff") + static_cast<char>(marker) + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xff) + payload;
}

std::string segments(unsigned char marker, std::size_t bytes)
{
    std::string made;
    for (std::size_t left = bytes; left > 0;) {
        // Stays below that limit: 150000 bytes become segments of 60000, 60000 and 30000. Each
        // adds four bytes of framing on top, and 0 gives an empty string.
        const std::size_t part = std::min<std::size_t>(left, 60000);
        made += segment(marker, std::string(part, 'p'));
        left -= part;
    }
    return made;
}

std::string withEmbeddedThumbnail(const std::string& photo, const std::string& embedded, const std::string& before)
{
    ExifData* exif = exif_data_new();
    // libexif frees it with the block.
    exif->data = static_cast<unsigned char*>(std::malloc(embedded.size()));
    std::memcpy(exif->data, embedded.data(), embedded.size());
    exif->size = static_cast<unsigned int>(embedded.size());
    std::string file = withExif(photo, exif, before);
    exif_data_unref(exif);
    return file;
}

std::string withOrientation(const std::string& photo, int orientation, const std::string& before)
{
    ExifData* exif = exif_data_new();
    ExifEntry* entry = exif_entry_new();
    // Comes before the initialization, which reaches the byte order through the entry's parent.
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, exif_data_get_byte_order(exif), static_cast<ExifShort>(orientation));
    // The directory holds its own reference, so the entry lives on until exif is released.
    exif_entry_unref(entry);
    std::string file = withExif(photo, exif, before);
    exif_data_unref(exif);
    return file;
}

} // namespace testsupport
