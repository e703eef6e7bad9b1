#include "QBCameraInterfaceHandler.h"

#include "ExifThumbnail.h"
#include "JpegThumbnailDecoder.h"

#include "device/model/ReplaceConfirmation.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"
#include "platform/Exception.h"
#include "platform/Workers.h"
#include "platform/Workspace.h"
#include "uibase/MainWindowServices.h"
#include "uibase/OpenPanelPresenter.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {
const QString kCopyError = QStringLiteral("Error in Copying Photos");
// Thumbnails reach the window in batches: often enough to fill the screen
// soon, rarely enough not to flood the event loop.
constexpr int kBatchMs = 80;
// Thumbnails are made on this many workers, each with a connection of its own,
// taking the next photo from one queue, so that one slow photo holds back no other.
constexpr std::size_t kThumbnailWorkers = 3;
// A photo larger than this, in bytes or in pixels, gets no thumbnail: reading
// or decoding it would cost more than its thumbnail is worth.
constexpr std::size_t kMaxThumbnailSourceBytes = 48 * 1024 * 1024;
constexpr qint64 kMaxThumbnailSourcePixels = 64ll * 1000 * 1000;
// A photo libjpeg cannot decode in this time (a huge progressive one) keeps its placeholder.
constexpr std::chrono::seconds kMaxJpegDecodeTime{3};
constexpr int kCacheQuality = 90;
// A cache file larger than this is no thumbnail of ours.
constexpr qint64 kMaxCachedThumbnailBytes = 1024 * 1024;
// A worker keeps its read buffer from one photo to the next up to this size.
constexpr std::size_t kKeptReadBufferBytes = 8 * 1024 * 1024;

QImage makeThumbnail(const std::string& bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The header tells the size: a picture too large to decode is skipped before any pixel is made.
    const QSize size = reader.size();
    if (!size.isValid() || static_cast<qint64>(size.width()) * size.height() > kMaxThumbnailSourcePixels)
        return QImage();
    reader.setScaledSize(
        size.scaled(PhotoListModel::kThumbnailSize, PhotoListModel::kThumbnailSize, Qt::KeepAspectRatio));
    return reader.read();
}

// A camera JPEG carries a small picture of itself in its first bytes: the
// whole photo is read and decoded only where there is none, and then scaled
// while it is decoded. `beforeWholeFile` hears when that slower step begins.
// `bytes` is the worker's buffer, kept from one photo to the next.
QImage readThumbnail(PhotoLibrary& library, const PhotoLibrary::Photo& photo,
                     const std::function<void()>& beforeWholeFile, std::string& bytes)
{
    const bool jpeg = PhotoLibrary::isJpegName(photo.name);
    if (jpeg) {
        if (!library.readStart(photo.path, ExifThumbnail::kHeadBytes, bytes))
            return QImage();
        const QImage embedded = ExifThumbnail::read(bytes, PhotoListModel::kThumbnailSize);
        if (!embedded.isNull())
            return embedded;
    }
    // Unless the head was the whole file.
    if (!jpeg || bytes.size() >= ExifThumbnail::kHeadBytes) {
        beforeWholeFile();
        if (!library.read(photo.path, kMaxThumbnailSourceBytes, bytes))
            return QImage();
    }
    // A JPEG libjpeg refuses (damaged, too large, too slow) keeps its
    // placeholder; a file only named so goes to Qt's readers.
    if (jpeg && bytes.rfind("\xff\xd8", 0) == 0) {
        const QImage decoded = JpegThumbnailDecoder::decode(bytes, PhotoListModel::kThumbnailSize,
                                                            kMaxThumbnailSourcePixels,
                                                            std::chrono::steady_clock::now() + kMaxJpegDecodeTime);
        // The EXIF block is read wherever it ends among the bytes read: after
        // other application data it may end past the head.
        return decoded.isNull() ? decoded : ExifThumbnail::orientedAsShot(decoded, bytes);
    }
    return makeThumbnail(bytes);
}

QString hashName(const QByteArray& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

// Makes the folder `path` (its parent must exist) this user's alone, as the
// desktops keep their thumbnails: one made by an older version took the
// umask's mode.
bool makeCacheFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat folder {};
    const bool made = ::fstat(fd, &folder) == 0 && ((folder.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return made;
}

// The thumbnail cached at `path`, marked as shown now so that the cache's trim
// keeps it longest; null when there is none. A file that does not decode
// whole (cut short by a full disk or a kill during its save, or anything
// but a file) is removed, to be made again.
QImage loadCachedThumbnail(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Never waits on a FIFO, and follows no link out of the cache.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return QImage();
    QImage thumbnail;
    struct stat file {};
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size <= kMaxCachedThumbnailBytes) {
        QFile cached;
        cached.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
        const QByteArray bytes = cached.readAll();
        // libjpeg pads a file cut short with grey and says nothing of it; a
        // whole one ends with the end-of-image marker, which nothing before
        // it can hold.
        if (bytes.endsWith("\xff\xd9"))
            thumbnail.loadFromData(bytes, "JPG");
    }
    if (!thumbnail.isNull())
        ::futimens(fd, nullptr);
    ::close(fd);
    if (thumbnail.isNull())
        ::unlink(name.constData());
    return thumbnail;
}

// Writes the thumbnail under a temporary name renamed into place once whole,
// readable by this user alone. A cache file that cannot be written only means
// making it again next time. JPEG: a PNG's compression cost more than making
// the thumbnail.
void saveCachedThumbnail(const QString& path, const QImage& thumbnail)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        thumbnail.save(&file, "JPG", kCacheQuality))
        file.commit();
}
} // namespace

struct QBCameraInterfaceHandler::ImportResult {
    int imported = 0;
    QStringList failed;
    bool stopped = false;
};

QBCameraInterfaceHandler::QBCameraInterfaceHandler(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_model(this), m_selection(&m_model),
      m_generation(std::make_shared<std::atomic<unsigned>>(0))
{
}

QBCameraInterfaceHandler::~QBCameraInterfaceHandler()
{
    ++*m_generation;
    if (m_thumbnailQueue)
        m_thumbnailQueue->close();
}

void QBCameraInterfaceHandler::clear()
{
    ++*m_generation;
    if (m_thumbnailQueue)
        m_thumbnailQueue->close();
    m_thumbnailQueue.reset();
    m_listing = false;
    m_model.setPhotos({});
}

void QBCameraInterfaceHandler::setVisibleRows(int first, int last)
{
    m_firstVisible = static_cast<std::size_t>(std::max(first, 0));
    m_lastVisible = static_cast<std::size_t>(std::max({last, first, 0}));
    if (m_thumbnailQueue)
        m_thumbnailQueue->setVisible(m_firstVisible, m_lastVisible);
}

void QBCameraInterfaceHandler::loadPhotos()
{
    // One listing at a time; a refresh after it lists again.
    if (m_listing)
        return;
    m_listing = true;
    const unsigned generation = ++*m_generation;
    auto current = m_generation;
    if (m_thumbnailQueue)
        m_thumbnailQueue->close();
    auto queue = std::make_shared<ThumbnailQueue>();
    queue->setVisible(m_firstVisible, m_lastVisible);
    m_thumbnailQueue = queue;
    const Listing listing{m_services.dispatcher,
                          m_services.workers,
                          m_services.openSource,
                          m_services.thumbnailFolder,
                          m_services.thumbnailCacheBytes,
                          m_generation,
                          generation,
                          queue,
                          this};
    m_services.workers.start("loadPhotos", [listing] {
        Source source = listing.openSource();
        std::vector<PhotoLibrary::Photo> photos;
        const bool listed = PhotoLibrary(source.connection).list(photos);
        if (!listing.isCurrent())
            return;
        listing.dispatcher.post([listing, listed, photos] {
            if (!listing.isCurrent())
                return;
            QBCameraInterfaceHandler& handler = *listing.handler;
            handler.m_listing = false;
            handler.m_model.setPhotos(listed ? photos : std::vector<PhotoLibrary::Photo>());
            Q_EMIT handler.photosListed(listed);
        });
        if (listed) {
            listing.queue->fill(photos.size());
            makeThumbnails(listing, std::move(source), std::move(photos));
        }
    });
}

QString QBCameraInterfaceHandler::thumbnailFolderOf(const std::string& deviceIdentifier) const
{
    return deviceFolderIn(m_services.thumbnailFolder, deviceIdentifier);
}

QString QBCameraInterfaceHandler::deviceFolderIn(const QString& thumbnailFolder, const std::string& deviceIdentifier)
{
    return thumbnailFolder + QLatin1Char('/') + hashName(QByteArray::fromStdString(deviceIdentifier));
}

QString QBCameraInterfaceHandler::thumbnailFile(const QString& deviceFolder, const PhotoLibrary::Photo& photo)
{
    // Per file; a file changed in size is a new file.
    return deviceFolder + QLatin1Char('/') +
           hashName(QByteArray::fromStdString(photo.path + '\n' + std::to_string(photo.size))) + QStringLiteral(".jpg");
}

void QBCameraInterfaceHandler::trimThumbnails(const QString& thumbnailFolder, const QString& deviceFolder,
                                              std::uint64_t capBytes)
{
    // Loose files beside the device folders are thumbnails no device's cap covers.
    for (const QFileInfo& loose : QDir(thumbnailFolder).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::remove(loose.filePath());
    QFileInfoList files = QDir(deviceFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
    std::uint64_t total = 0;
    for (const QFileInfo& file : files)
        total += static_cast<std::uint64_t>(file.size());
    for (const QFileInfo& file : files) {
        if (total <= capBytes)
            break;
        if (QFile::remove(file.filePath()))
            total -= static_cast<std::uint64_t>(file.size());
    }
}

void QBCameraInterfaceHandler::clearThumbnails()
{
    QDir(m_services.thumbnailFolder).removeRecursively();
}

void QBCameraInterfaceHandler::makeThumbnails(const Listing& listing, Source source,
                                              std::vector<PhotoLibrary::Photo> photos)
{
    const QString deviceFolder = deviceFolderIn(listing.thumbnailFolder, source.deviceIdentifier);
    QDir().mkpath(QFileInfo(listing.thumbnailFolder).absolutePath());
    // Thumbnails show the camera roll: none is kept where others could look.
    const bool privateFolder = makeCacheFolder(listing.thumbnailFolder) && makeCacheFolder(deviceFolder);
    auto shared = std::make_shared<const std::vector<PhotoLibrary::Photo>>(std::move(photos));
    // The last worker to end trims the cache, once every thumbnail of this listing is in it.
    auto left = std::make_shared<std::atomic<std::size_t>>(kThumbnailWorkers);
    const auto work = [listing, shared, left, deviceFolder, privateFolder](Source source) {
        PhotoLibrary library(source.connection);
        std::string bytes;
        std::vector<std::pair<int, QImage>> batch;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        const auto send = [&] {
            if (batch.empty())
                return;
            listing.dispatcher.post([listing, batch = std::move(batch)] {
                if (!listing.isCurrent())
                    return;
                for (const auto& [row, image] : batch)
                    listing.handler->m_model.setThumbnail(row, image);
            });
            batch.clear();
            sinceBatch.restart();
        };
        const std::vector<PhotoLibrary::Photo>& all = *shared;
        // A worker without a connection takes no share: the others take it.
        while (source.connection && listing.isCurrent()) {
            const std::optional<std::size_t> row = listing.queue->take();
            if (!row || *row >= all.size())
                break;
            const PhotoLibrary::Photo& photo = all[*row];
            if (photo.isMovie || photo.size > kMaxThumbnailSourceBytes)
                continue;
            const QString cached = thumbnailFile(deviceFolder, photo);
            QImage thumbnail = loadCachedThumbnail(cached);
            if (thumbnail.isNull()) {
                // What is made already is shown before a whole photo is read and decoded.
                thumbnail = readThumbnail(library, photo, send, bytes);
                // What one large photo needed is not held for the rest of the listing.
                if (bytes.capacity() > kKeptReadBufferBytes)
                    std::string().swap(bytes);
                if (!thumbnail.isNull() && privateFolder)
                    saveCachedThumbnail(cached, thumbnail);
            }
            if (!thumbnail.isNull())
                batch.emplace_back(static_cast<int>(*row), thumbnail);
            // The rows in sight are shown as soon as they are made.
            if (sinceBatch.elapsed() >= kBatchMs || listing.queue->inSight(*row))
                send();
        }
        send();
        if (--*left == 0 && listing.isCurrent())
            trimThumbnails(listing.thumbnailFolder, deviceFolder, listing.capBytes);
    };
    // This worker begins at once; the others are started meanwhile.
    startThumbnailHelpers(listing, kThumbnailWorkers - 1, work);
    work(std::move(source));
}

void QBCameraInterfaceHandler::startThumbnailHelpers(const Listing& listing, std::size_t count,
                                                     const std::function<void(Source)>& work)
{
    if (count == 0)
        return;
    try {
        // Each helper opens its connection before it starts the next, so that
        // they are opened one at a time, as the device session takes them.
        listing.workers.start("makeThumbnails", [listing, count, work] {
            Source source = listing.isCurrent() ? listing.openSource() : Source{};
            startThumbnailHelpers(listing, count - 1, work);
            work(std::move(source));
        });
    } catch (...) {
        // The share of a worker without a thread is taken by the others.
        for (std::size_t left = 0; left < count; ++left)
            work(Source{});
    }
}

bool QBCameraInterfaceHandler::hasSelectedPhotos() const
{
    return m_selection.hasSelection();
}

std::vector<PhotoLibrary::Photo> QBCameraInterfaceHandler::photosToCopy() const
{
    const std::vector<PhotoLibrary::Photo>& all = m_model.photos();
    if (m_copyAll)
        return all;
    std::vector<PhotoLibrary::Photo> chosen;
    QModelIndexList rows = m_selection.selectedIndexes();
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex& row : rows)
        if (static_cast<std::size_t>(row.row()) < all.size())
            chosen.push_back(all[row.row()]);
    return chosen;
}

void QBCameraInterfaceHandler::copySelectedPhotos()
{
    std::vector<PhotoLibrary::Photo> photos = photosToCopy();
    if (photos.empty() || m_importing)
        return;
    OpenPanelPresenter::Request panel;
    panel.title = QStringLiteral("Copy to Computer");
    panel.message = QStringLiteral("Choose the folder to import the photos into");
    panel.prompt = QStringLiteral("Import");
    m_services.openPanel.beginSheet(
        panel, [this, photos = std::move(photos)](bool confirmed, const QStringList& paths) mutable {
            if (confirmed && !paths.isEmpty())
                importInto(paths.first(), std::move(photos));
        });
}

void QBCameraInterfaceHandler::importInto(const QString& folder, std::vector<PhotoLibrary::Photo> photos)
{
    MainWindowServices& window = m_services.window;
    m_importing = true;
    window.disableToolBar();
    window.setStopCopying(false);
    window.showLoading(true, QStringLiteral("Importing photos, please wait..."), false);
    try {
        m_services.workers.start("copySelectedPhotos", [this, folder, photos = std::move(photos)] {
            ImportResult result;
            try {
                MainWindowServices& window = m_services.window;
                Source source = m_services.openSource();
                PhotoLibrary library(source.connection);
                ReplaceConfirmation confirmation(m_services.alerts, m_services.dispatcher,
                                                 ReplaceConfirmation::Operation::Copy, photos.size() > 1,
                                                 &staticMetaObject);
                const auto stopped = [&window] { return window.stopCopying(); };
                // The bar moves with the bytes, so that one large video shows its progress too.
                std::uint64_t total = 0, before = 0;
                for (const PhotoLibrary::Photo& photo : photos)
                    total += photo.size;
                int shownPercent = -1;
                const auto show = [&](std::uint64_t copied, const std::optional<QString>& text) {
                    const int percent = total == 0
                                            ? 0
                                            : static_cast<int>(std::min<std::uint64_t>(copied, total) * 100 / total);
                    if (percent == shownPercent && !text)
                        return;
                    shownPercent = percent;
                    m_services.dispatcher.post([&window, percent, text] { window.updateCopyIndicator(percent, text); });
                };
                for (std::size_t i = 0; i < photos.size() && !result.stopped; before += photos[i].size, ++i) {
                    const PhotoLibrary::Photo& photo = photos[i];
                    const QString name = QString::fromStdString(photo.name);
                    show(before, QStringLiteral("Importing %1 (%2 of %3)").arg(name).arg(i + 1).arg(photos.size()));
                    const QString destination = folder + QLatin1Char('/') + name;
                    const QFileInfo existing(destination);
                    if (existing.exists() || existing.isSymLink()) {
                        const ReplaceConfirmation::Answer answer = confirmation.ask(name, existing.isDir());
                        if (answer == ReplaceConfirmation::Answer::Stop) {
                            result.stopped = true;
                            break;
                        }
                        if (answer == ReplaceConfirmation::Answer::Skip)
                            continue;
                        if (existing.isDir()) {
                            result.failed << QStringLiteral("%1: a folder of that name is in the way; it is never "
                                                            "replaced by a photo")
                                                 .arg(name);
                            continue;
                        }
                    }
                    // A file grown since it was listed never takes the bar past this photo's share.
                    const auto progress = [&](std::uint64_t copied) {
                        show(before + std::min(copied, photo.size), std::nullopt);
                    };
                    std::string error;
                    if (library.copyTo(photo.path, destination.toStdString(), stopped, error, progress))
                        ++result.imported;
                    else if (stopped())
                        result.stopped = true;
                    else
                        result.failed << QStringLiteral("%1: %2").arg(name, QString::fromStdString(error));
                }
            } catch (...) {
                result.failed << QString::fromStdString(
                    platform::Exception::fromCurrent(std::current_exception()).reason());
            }
            m_services.dispatcher.post([this, result] { finishCopyPhotos(result); });
        });
    } catch (...) {
        finishCopyPhotos(ImportResult{0, {QStringLiteral("no worker could be started")}, false});
    }
}

void QBCameraInterfaceHandler::finishCopyPhotos(const ImportResult& result)
{
    MainWindowServices& window = m_services.window;
    m_importing = false;
    window.hideLoading();
    window.enableToolBar();
    if (!result.failed.isEmpty())
        showCopyError(QStringLiteral("These photos could not be imported:\n") + result.failed.join(QLatin1Char('\n')));
    Q_EMIT importFinished(result.imported, static_cast<int>(result.failed.size()), result.stopped);
}

void QBCameraInterfaceHandler::showCopyError(const QString& message)
{
    m_services.alertManager.showAlertWithDic(
        {{QStringLiteral("title"), kCopyError}, {QStringLiteral("message"), message}});
    m_services.logs.insertQuenbarLogWithTitle(kCopyError,
                                              platform::Exception(kCopyError.toStdString(), message.toStdString()));
}

std::vector<PhotoLibrary::Photo> QBCameraInterfaceHandler::photosAt(const QList<int>& rows) const
{
    std::vector<PhotoLibrary::Photo> photos;
    for (int row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < m_model.photos().size())
            photos.push_back(m_model.photos()[row]);
    return photos;
}

void QBCameraInterfaceHandler::copyToPrivateFolders(std::vector<PhotoLibrary::Photo> photos, const QString& failure,
                                                    std::function<void(const QStringList&)> done)
{
    QStringList names;
    for (const PhotoLibrary::Photo& photo : photos)
        names << QString::fromStdString(photo.name);
    try {
        m_services.workers.start("copyPhotosToPrivateFolders", [this, photos = std::move(photos), failure, done] {
            Source source = m_services.openSource();
            PhotoLibrary library(source.connection);
            QStringList copies, failed;
            QDir().mkpath(m_services.temporaryFolder);
            for (const PhotoLibrary::Photo& photo : photos) {
                // A folder of its own inside the private temporary folder: photos
                // of one name from different DCIM folders never meet, and nobody
                // else can put a file there.
                QTemporaryDir folder(m_services.temporaryFolder + QStringLiteral("/photo-XXXXXX"));
                folder.setAutoRemove(false);
                const QString local = folder.filePath(QString::fromStdString(photo.name));
                std::string error = "no private folder could be made for it";
                if (folder.isValid() && library.copyTo(
                                            photo.path, local.toStdString(), [] { return false; }, error))
                    copies << local;
                else
                    failed << QStringLiteral("%1: %2").arg(QString::fromStdString(photo.name),
                                                           QString::fromStdString(error));
            }
            m_services.dispatcher.post([this, copies, failed, failure, done] {
                if (!failed.isEmpty())
                    showCopyError(failure + failed.join(QLatin1Char('\n')));
                done(copies);
            });
        });
    } catch (...) {
        // Whoever waits for the copies gets an answer all the same.
        showCopyError(failure + names.join(QLatin1Char('\n')));
        done({});
    }
}

void QBCameraInterfaceHandler::cameraDeviceViewOpenPicturesAtIndex(const QList<int>& rows)
{
    std::vector<PhotoLibrary::Photo> photos = photosAt(rows);
    if (photos.empty())
        return;
    copyToPrivateFolders(std::move(photos), QStringLiteral("These photos could not be opened:\n"),
                         [this](const QStringList& copies) {
                             for (const QString& file : copies)
                                 m_services.workspace.openFile(file);
                         });
}

std::unique_ptr<QMimeData> QBCameraInterfaceHandler::dragData(const QList<int>& rows)
{
    return std::make_unique<PromisedFilesDragData>(
        [this, photos = photosAt(rows)](std::function<void(QStringList)> done) {
            if (photos.empty()) {
                done({});
                return;
            }
            copyToPrivateFolders(photos, QStringLiteral("These photos could not be copied:\n"),
                                 [done = std::move(done)](const QStringList& copies) { done(copies); });
        },
        m_services.runUntil);
}
