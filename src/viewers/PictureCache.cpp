/*
 * Answers requests for pictures from memory and sends the rest to a small thread pool. A worker
 * only reads the file; its result is posted back to this object's thread, where the cache and the
 * set of pending paths are changed, so neither needs a lock.
 */
#include "PictureCache.h"

#include "personaldata/loaders/PictureFile.h"

#include <algorithm>

namespace {
constexpr int kThreads = 2;
} // namespace

PictureCache::PictureCache(QSize box, qint64 maxBytes, QObject* parent)
    : QObject(parent), m_box(box), m_pictures(static_cast<qsizetype>(std::max<qint64>(maxBytes, 1)))
{
    m_pool.setMaxThreadCount(kThreads);
}

PictureCache::~PictureCache()
{
    // Decodings still queued are discarded first, so the wait covers just those already running.
    m_pool.clear();
    m_pool.waitForDone();
}

std::optional<QImage> PictureCache::picture(const QString& path)
{
    if (const QImage* image = m_pictures.object(path))
        return *image;
    // A path asked for again while it is being decoded, as on a repaint, starts no second
    // decoding.
    if (m_pending.contains(path))
        return std::nullopt;
    m_pending.insert(path);
    const QSize box = m_box;
    // The cache outlives its decodings (its destructor waits for them); what
    // is posted to it after that is dropped with it.
    m_pool.start([this, path, box] {
        const QImage image = PictureFile::read(path, box);
        QMetaObject::invokeMethod(
            this, [this, path, image] { decoded(path, image); }, Qt::QueuedConnection);
    });
    return std::nullopt;
}

void PictureCache::decoded(const QString& path, const QImage& image)
{
    m_pending.remove(path);
    // The cost is the image's bytes, but at least 1, so that an unreadable picture's null image
    // also counts towards the limit.
    m_pictures.insert(path, new QImage(image), std::max<qsizetype>(image.sizeInBytes(), 1));
    Q_EMIT ready(path);
}
