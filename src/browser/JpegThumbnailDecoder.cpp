#include "JpegThumbnailDecoder.h"

#include <QSize>

#include <csetjmp>
#include <cstdio>
#include <limits>

#include <jpeglib.h>

namespace {
// The most libjpeg may take for its own buffers (a progressive photo keeps
// all its coefficients): past it the photo is refused, not decoded.
constexpr long kMaxDecoderMemory = 64l * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf failed;
};

struct ProgressManager {
    jpeg_progress_mgr base;
    JpegThumbnailDecoder::Deadline deadline;
};

[[noreturn]] void fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->failed, 1);
}

// libjpeg reports its progress often, down to a row of blocks: past the
// deadline the decode stops there.
void checkDeadline(j_common_ptr info)
{
    if (std::chrono::steady_clock::now() >= reinterpret_cast<ProgressManager*>(info->progress)->deadline)
        fail(info);
}

// Damaged data is an error, never a message on the terminal.
void silence(j_common_ptr, int) {}
void silence(j_common_ptr) {}

// Kept apart from anything with a destructor: a failure jumps back into it.
bool decodeInto(jpeg_decompress_struct& info, ErrorManager& errors, ProgressManager& progress, const std::string& bytes,
                int side, std::uint64_t maxPixels, QImage& image)
{
    if (setjmp(errors.failed))
        return false;
    jpeg_create_decompress(&info);
    info.progress = &progress.base;
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (info.image_width == 0 || info.image_height == 0 ||
        std::uint64_t(info.image_width) * info.image_height > maxPixels || info.jpeg_color_space == JCS_CMYK ||
        info.jpeg_color_space == JCS_YCCK)
        return false;
    info.scale_num = 1;
    info.scale_denom = JpegThumbnailDecoder::scaleDenominator(info.image_width, info.image_height, side);
    info.out_color_space = JCS_EXT_BGRX; // QImage::Format_RGB32 in memory order
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (image.isNull())
        return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}
} // namespace

unsigned JpegThumbnailDecoder::scaleDenominator(unsigned width, unsigned height, int side)
{
    const QSize fitted = QSize(int(width), int(height)).scaled(side, side, Qt::KeepAspectRatio);
    unsigned denominator = 8;
    while (denominator > 1 &&
           (width / denominator < unsigned(fitted.width()) || height / denominator < unsigned(fitted.height())))
        denominator /= 2;
    return denominator;
}

QImage JpegThumbnailDecoder::decode(const std::string& bytes, int side, std::uint64_t maxPixels, Deadline deadline)
{
    if (bytes.empty() || bytes.size() > std::numeric_limits<unsigned long>::max() || side <= 0)
        return QImage();
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = fail;
    errors.base.emit_message = silence;
    errors.base.output_message = silence;
    ProgressManager progress{};
    progress.base.progress_monitor = checkDeadline;
    progress.deadline = deadline;
    QImage image;
    const bool decoded = decodeInto(info, errors, progress, bytes, side, maxPixels, image);
    jpeg_destroy_decompress(&info);
    if (!decoded)
        return QImage();
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
