#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>

// Fitting an image into a rectangle of another shape, for drag images and
// thumbnails. The fit methods:
//   0  crop, centred: scaled to cover the target, the middle kept
//   1  crop keeping the start: the top part, or the left part
//   2  crop keeping the end: the bottom part, or the right part
//   3  scale to fit: the whole image inside the target, centred
//   any other: crop from the origin
namespace KVCropExtensions {

enum FitMethod { CropCentred = 0, CropStart = 1, CropEnd = 2, ScaleToFit = 3 };

// Where the image is drawn (`destination`) and which part of it (`source`).
struct FitGeometry {
    QRectF source;
    QRectF destination;
};
FitGeometry fitGeometry(QSizeF imageSize, const QRectF& target, int method);

void drawInRect(QPainter& painter, const QImage& image, const QRectF& target, QPainter::CompositionMode operation,
                float fraction, int method);
// A new image of exactly `size`, transparent where the image does not reach.
QImage imageToFitSize(const QImage& image, QSize size, int method);
QImage imageCroppedToFitSize(const QImage& image, QSize size);
QImage imageScaledToFitSize(const QImage& image, QSize size);
// Draws `image` rotated about its centre into `destination` and returns it.
QImage imageRotatedByDegrees(const QImage& image, double degrees, QImage destination);

} // namespace KVCropExtensions
