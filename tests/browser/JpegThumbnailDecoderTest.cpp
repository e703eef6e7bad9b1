/*
 * Checks that JPEG data becomes a small thumbnail at little cost, and that bad or costly data
 * gives a null image. The pictures are made in memory by `jpeg`, which can also write another
 * format to serve as wrong input.
 */
#include "browser/JpegThumbnailDecoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace {

std::string jpeg(int width, int height, Qt::GlobalColor color, const char* format = "JPG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

TEST(JpegThumbnailDecoderTest, DecodesAtTheSmallestScaleThatStillFillsTheThumbnail)
{
    struct Case {
        unsigned width, height, denominator;
    };
    // The longer side decides. 800 / 4 = 200 still reaches 120 but 800 / 8 = 100 does not, so the
    // answer is 4. For 120 x 4000, 4000 / 8 = 500 is enough although the width falls to 15. Images
    // already too small stay at 1.
    const Case cases[] = {
        {1600, 1200, 8}, {4032, 3024, 8}, {800, 600, 4}, {400, 300, 2},
        {300, 300, 2},   {200, 150, 1},   {64, 48, 1},   {120, 4000, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegThumbnailDecoder::scaleDenominator(c.width, c.height, 120), c.denominator)
            << c.width << " x " << c.height;

    const QImage thumbnail = JpegThumbnailDecoder::decode(jpeg(1600, 1200, Qt::red), 120, 64'000'000);
    EXPECT_EQ(thumbnail.size(), QSize(120, 90));
    const QColor middle = thumbnail.pixelColor(60, 45);
    // JPEG is lossy, so the colour is checked within limits.
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
}

TEST(JpegThumbnailDecoderTest, RefusesWhatIsNoJpegDamagedTooLargeOrTooSlow)
{
    using Deadline = JpegThumbnailDecoder::Deadline;
    const std::string photo = jpeg(640, 480, Qt::blue);
    // The garbage string gives its length, 13, because it contains a zero byte that would
    // otherwise end it.
    const struct {
        const char* name;
        std::string bytes;
        std::uint64_t maxPixels;
        Deadline deadline;
    } cases[] = {
        {"empty", std::string(), 64'000'000, Deadline::max()},
        {"a PNG", jpeg(64, 48, Qt::blue, "PNG"), 64'000'000, Deadline::max()},
        {"garbage after the start of image", std::string("\xff\xd8\xff\xc0\x00\x02garbage", 13), 64'000'000,
         Deadline::max()},
        {"only the first bytes", photo.substr(0, 20), 64'000'000, Deadline::max()},
        {"more pixels than allowed", photo, 640 * 480 - 1, Deadline::max()},
        {"past its time", photo, 64'000'000, std::chrono::steady_clock::now()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(JpegThumbnailDecoder::decode(c.bytes, 120, c.maxPixels, c.deadline).isNull()) << c.name;
    // The limit is inclusive: 307200 pixels pass where a limit of 307199 refused them. This also
    // shows that the photo itself can be decoded.
    EXPECT_FALSE(JpegThumbnailDecoder::decode(photo, 120, 640 * 480).isNull());
}

} // namespace
