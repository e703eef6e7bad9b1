#pragma once

#include <string>

namespace testsupport {

// The JPEG `photo` with an EXIF block that carries `embedded` (a smaller
// JPEG) as its thumbnail, right after the start of image, as cameras write it.
std::string withEmbeddedThumbnail(const std::string& photo, const std::string& embedded);

} // namespace testsupport
