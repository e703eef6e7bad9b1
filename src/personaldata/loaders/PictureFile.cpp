#include "PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QImage readScaled(QIODevice& device, const QSize& box)
{
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid()) {
        if (qint64(size.width()) * size.height() > PictureFile::kMaxPixels)
            return QImage();
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            size.transpose();
        // The decoder scales while it reads: the full size is never held.
        if (size.width() > box.width() || size.height() > box.height()) {
            QSize scaled = size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
                scaled.transpose();
            reader.setScaledSize(scaled);
        }
    }
    QImage image = reader.read();
    // Formats that cannot tell their size up front are cut down once read.
    if (!image.isNull() && (image.width() > box.width() || image.height() > box.height()))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
} // namespace

QImage PictureFile::read(const QString& path, const QSize& box)
{
    if (path.isEmpty() || box.isEmpty())
        return QImage();
    // Opened without waiting, so that a FIFO or a device is turned away, not read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QImage();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes) {
        ::close(fd);
        return QImage();
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QImage();
    return readScaled(file, box);
}

QImage PictureFile::decode(const QByteArray& bytes, const QSize& box)
{
    if (bytes.size() > kMaxFileBytes || box.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readScaled(buffer, box);
}
