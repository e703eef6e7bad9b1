#include "KVCropExtensions.h"

#include <cmath>

namespace KVCropExtensions {

FitGeometry fitGeometry(QSizeF imageSize, const QRectF& target, int method)
{
    const double iw = imageSize.width(), ih = imageSize.height();
    const double tw = target.width(), th = target.height();
    if (iw <= 0 || ih <= 0 || tw <= 0 || th <= 0)
        return {QRectF(), target};

    const double ratio = iw / ih;
    const bool wider = ratio > tw / th;
    // Crops cover the target; scale-to-fit lies inside it.
    const bool fitHeight = method == ScaleToFit ? !wider : wider;
    const double scaledWidth = fitHeight ? std::round(th * ratio) : tw;
    const double scaledHeight = fitHeight ? th : std::round(tw / ratio);

    if (method == ScaleToFit) {
        const QRectF destination(target.x() + (tw - scaledWidth) / 2, target.y() + (th - scaledHeight) / 2, scaledWidth,
                                 scaledHeight);
        return {QRectF(0, 0, iw, ih), destination};
    }

    const double excessX = scaledWidth - tw;
    const double excessY = scaledHeight - th;
    double offsetX = 0, offsetY = 0;
    switch (method) {
    case CropCentred:
        offsetX = std::round(excessX / 2);
        offsetY = std::round(excessY / 2);
        break;
    case CropStart:
        // Image rows run from the top here, so the start needs no offset.
        break;
    case CropEnd:
        offsetX = std::round(excessX);
        offsetY = std::round(excessY);
        break;
    default: break;
    }
    const double scaleX = scaledWidth / iw;
    const double scaleY = scaledHeight / ih;
    return {QRectF(offsetX / scaleX, offsetY / scaleY, tw / scaleX, th / scaleY), target};
}

void drawInRect(QPainter& painter, const QImage& image, const QRectF& target, QPainter::CompositionMode operation,
                float fraction, int method)
{
    const FitGeometry geometry = fitGeometry(image.size(), target, method);
    if (geometry.source.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(operation);
    painter.setOpacity(fraction);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(geometry.destination, image, geometry.source);
    painter.restore();
}

QImage imageToFitSize(const QImage& image, QSize size, int method)
{
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    drawInRect(painter, image, QRectF(QPointF(0, 0), QSizeF(size)), QPainter::CompositionMode_SourceOver, 1.0f, method);
    return result;
}

QImage imageCroppedToFitSize(const QImage& image, QSize size)
{
    return imageToFitSize(image, size, CropCentred);
}

QImage imageScaledToFitSize(const QImage& image, QSize size)
{
    return imageToFitSize(image, size, ScaleToFit);
}

QImage imageRotatedByDegrees(const QImage& image, double degrees, QImage destination)
{
    QPainter painter(&destination);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    painter.translate(centre);
    // Positive angles turn counter-clockwise on screen.
    painter.rotate(-degrees);
    painter.translate(-centre);
    painter.drawImage(QPointF(0, 0), image);
    return destination;
}

} // namespace KVCropExtensions
