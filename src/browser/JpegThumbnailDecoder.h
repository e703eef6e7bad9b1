#pragma once

#include <QImage>

#include <chrono>
#include <cstdint>
#include <string>

// A JPEG decoded straight to thumbnail size: libjpeg scales it down while it
// decodes (to a half, a quarter or an eighth), so a camera photo costs a
// fraction of a full decode, and memory stays small.
class JpegThumbnailDecoder {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // The picture in `bytes`, fitted into `side` x `side`; null when it is no
    // JPEG this decoder takes (CMYK among them), is damaged past reading, has
    // more than `maxPixels` pixels, or is not decoded by `deadline`.
    static QImage decode(const std::string& bytes, int side, std::uint64_t maxPixels,
                         Deadline deadline = Deadline::max());
    // The largest of libjpeg's reductions (1, 2, 4 or 8) that leaves a
    // `width` x `height` picture at least as large as its fit into `side` x `side`.
    static unsigned scaleDenominator(unsigned width, unsigned height, int side);
};
