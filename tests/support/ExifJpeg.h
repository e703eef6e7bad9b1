#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// The JPEG `photo` with an EXIF block that carries `embedded` (a smaller
// JPEG) as its thumbnail, right after the start of image, as cameras write it.
std::string withEmbeddedThumbnail(const std::string& photo, const std::string& embedded);
// The JPEG `photo` with an EXIF block that says the camera was held at
// `orientation` (2 to 8 turn or mirror the picture) and carries no picture,
// behind `before` bytes of other application data (as an ICC profile is).
std::string withOrientation(const std::string& photo, int orientation, std::size_t before);

} // namespace testsupport
