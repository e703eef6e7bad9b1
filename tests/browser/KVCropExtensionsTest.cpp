/*
 * Checks how an image is placed in a target of another shape, first as plain rectangles and then
 * on real pixels. Cropping takes part of the source and fills the target, while scaling to fit
 * keeps the whole source and leaves part of the target empty.
 */
#include "browser/KVCropExtensions.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using KVCropExtensions::fitGeometry;

TEST(KVCropExtensionsTest, FitGeometry)
{
    struct Case {
        QSizeF image;
        QRectF target;
        int method;
        QRectF source;
        QRectF destination;
    };
    const QRectF wide(0, 0, 200, 100);
    // The offset of 10 shows whether the destination follows the target's position.
    const QRectF square(10, 10, 100, 100);
    // For the middle band, a 100 wide source at 2:1 keeps 100 / 2 = 50 rows, starting at (100 -
    // 50) / 2 = 25. For the letterbox, 200 x 100 shrinks to 100 x 50, and the spare 50 rows are
    // halved: 10 + 25 = 35.
    const Case cases[] = {
        // A square into a 2:1 target: a band of half the height.
        {{100, 100}, wide, 0, {0, 25, 100, 50}, wide}, // the middle band
        {{100, 100}, wide, 1, {0, 0, 100, 50}, wide},  // the top band
        {{100, 100}, wide, 2, {0, 50, 100, 50}, wide}, // the bottom band
        {{100, 100}, wide, 9, {0, 0, 100, 50}, wide},  // from the origin
        // A 2:1 image into a square: crops keep a column, scale-to-fit letterboxes.
        {{200, 100}, square, 0, {50, 0, 100, 100}, square},
        {{200, 100}, square, 1, {0, 0, 100, 100}, square},
        {{200, 100}, square, 2, {100, 0, 100, 100}, square},
        {{200, 100}, square, 3, {0, 0, 200, 100}, {10, 35, 100, 50}},
        {{100, 200}, square, 3, {0, 0, 100, 200}, {35, 10, 50, 100}},
    };
    for (const Case& c : cases) {
        const auto geometry = fitGeometry(c.image, c.target, c.method);
        EXPECT_EQ(geometry.source, c.source) << "method " << c.method << " image " << c.image.width();
        EXPECT_EQ(geometry.destination, c.destination) << "method " << c.method << " image " << c.image.width();
    }
}

TEST(KVCropExtensionsTest, ScaledImageLeavesEmptyBands)
{
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QImage fitted = KVCropExtensions::imageScaledToFitSize(image, QSize(100, 100));
    ASSERT_EQ(fitted.size(), QSize(100, 100));
    // The image covers rows 25 to 74, so rows 5 and 95 lie in the bands and must be transparent.
    EXPECT_EQ(qAlpha(fitted.pixel(50, 5)), 0);
    EXPECT_EQ(fitted.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(qAlpha(fitted.pixel(50, 95)), 0);

    QImage split(100, 100, QImage::Format_ARGB32);
    split.fill(Qt::blue);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            split.setPixelColor(x, y, Qt::green);
    // The width already fits, so 20 rows are taken unscaled: 0 to 19, all green, from the start,
    // and 80 to 99, all blue, from the end.
    const QImage top = KVCropExtensions::imageToFitSize(split, QSize(100, 20), KVCropExtensions::CropStart);
    EXPECT_EQ(top.pixelColor(50, 10), QColor(Qt::green));
    const QImage bottom = KVCropExtensions::imageToFitSize(split, QSize(100, 20), KVCropExtensions::CropEnd);
    EXPECT_EQ(bottom.pixelColor(50, 10), QColor(Qt::blue));
}

} // namespace
