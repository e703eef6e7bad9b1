#include "ExifJpeg.h"

#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

std::string withEmbeddedThumbnail(const std::string& photo, const std::string& embedded)
{
    ExifData* exif = exif_data_new();
    // libexif frees it with the block.
    exif->data = static_cast<unsigned char*>(std::malloc(embedded.size()));
    std::memcpy(exif->data, embedded.data(), embedded.size());
    exif->size = static_cast<unsigned int>(embedded.size());
    unsigned char* block = nullptr;
    unsigned int blockSize = 0;
    exif_data_save_data(exif, &block, &blockSize);
    exif_data_unref(exif);
    // An APP1 segment: marker, then a big-endian length that counts itself.
    const std::size_t length = blockSize + 2;
    std::string file = photo.substr(0, 2) + "\xff\xe1" + static_cast<char>(length >> 8) +
                       static_cast<char>(length & 0xff) + std::string(reinterpret_cast<const char*>(block), blockSize) +
                       photo.substr(2);
    std::free(block);
    return file;
}

} // namespace testsupport
