#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <optional>

// Pictures that a list shows, decoded on threads of the cache's own at the
// size they are shown (see PictureFile) and kept up to a total of bytes, the
// pictures least recently asked for going first. The main thread asks; the
// first ask starts the decoding and `ready` tells when the picture is there.
class PictureCache : public QObject {
    Q_OBJECT
public:
    // `maxBytes` holds many pictures of `box`'s size.
    PictureCache(QSize box, qint64 maxBytes, QObject* parent = nullptr);
    // Waits for the decodings under way; their pictures are dropped.
    ~PictureCache() override;

    // The picture of `path` (null when it cannot be read), or none while it is
    // being decoded.
    std::optional<QImage> picture(const QString& path);

Q_SIGNALS:
    void ready(const QString& path);

private:
    void decoded(const QString& path, const QImage& image);

    const QSize m_box;
    QCache<QString, QImage> m_pictures;
    QSet<QString> m_pending;
    QThreadPool m_pool;
};
