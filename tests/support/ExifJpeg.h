#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// One JPEG segment: its marker (0xfe a comment, 0xe0 to 0xef application
// data), then a big-endian length that counts itself, then `payload`.
std::string segment(unsigned char marker, const std::string& payload);
// `bytes` bytes of filler in segments of the kind `marker`, as many as they
// take (a segment holds less than 64 KiB).
std::string segments(unsigned char marker, std::size_t bytes);

// The JPEG `photo` with an EXIF block that carries `embedded` (a smaller
// JPEG) as its thumbnail, right after the start of image as cameras write it,
// or behind the segments `before`.
std::string withEmbeddedThumbnail(const std::string& photo, const std::string& embedded,
                                  const std::string& before = {});
// The JPEG `photo` with an EXIF block that says the camera was held at
// `orientation` (2 to 8 turn or mirror the picture) and carries no picture,
// behind the segments `before` (comments, an ICC profile, ...).
std::string withOrientation(const std::string& photo, int orientation, const std::string& before = {});

} // namespace testsupport
