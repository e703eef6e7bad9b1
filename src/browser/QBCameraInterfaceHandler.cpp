#include "QBCameraInterfaceHandler.h"

#include "device/model/ReplaceConfirmation.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"
#include "platform/Exception.h"
#include "platform/Workers.h"
#include "platform/Workspace.h"
#include "shell/QBInterfaceHandler.h"
#include "shell/OpenPanelPresenter.h"
#include "shell/QBAlertManager.h"
#include "shell/QBLogsManager.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

namespace {
const QString kCopyError = QStringLiteral("Error in Copying Photos");
// Thumbnails reach the window in batches: often enough to fill the screen
// soon, rarely enough not to flood the event loop.
constexpr int kBatchMs = 80;

QImage makeThumbnail(const std::string& bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(PhotoListModel::kThumbnailSize, PhotoListModel::kThumbnailSize,
                                         Qt::KeepAspectRatio));
    return reader.read();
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
}

void QBCameraInterfaceHandler::clear()
{
    ++*m_generation;
    m_listing = false;
    m_model.setPhotos({});
}

void QBCameraInterfaceHandler::loadPhotos()
{
    // One listing at a time; a refresh after it lists again.
    if (m_listing)
        return;
    m_listing = true;
    const unsigned generation = ++*m_generation;
    auto current = m_generation;
    m_services.workers.start("loadPhotos", [this, generation, current] {
        Source source = m_services.openSource();
        std::vector<PhotoLibrary::Photo> photos;
        const bool listed = PhotoLibrary(source.connection).list(photos);
        if (*current != generation)
            return;
        m_services.dispatcher.post([this, generation, current, listed, photos] {
            if (*current != generation)
                return;
            m_listing = false;
            m_model.setPhotos(listed ? photos : std::vector<PhotoLibrary::Photo>());
            Q_EMIT photosListed(listed);
        });
        if (listed)
            makeThumbnails(generation, std::move(source), std::move(photos));
    });
}

QString QBCameraInterfaceHandler::thumbnailFile(const std::string& deviceIdentifier,
                                                const PhotoLibrary::Photo& photo) const
{
    // Per device and file; a file changed in size is a new file.
    const QByteArray key = QByteArray::fromStdString(deviceIdentifier + '\n' + photo.path + '\n' +
                                                     std::to_string(photo.size));
    return m_services.thumbnailFolder + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".png");
}

void QBCameraInterfaceHandler::makeThumbnails(unsigned generation, Source source,
                                              std::vector<PhotoLibrary::Photo> photos)
{
    QDir().mkpath(m_services.thumbnailFolder);
    PhotoLibrary library(source.connection);
    auto current = m_generation;
    std::vector<std::pair<int, QImage>> batch;
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    const auto send = [&] {
        if (batch.empty())
            return;
        m_services.dispatcher.post([this, generation, current, batch = std::move(batch)] {
            if (*current != generation)
                return;
            for (const auto& [row, image] : batch)
                m_model.setThumbnail(row, image);
        });
        batch.clear();
        sinceBatch.restart();
    };
    for (std::size_t row = 0; row < photos.size(); ++row) {
        if (*current != generation)
            return;
        const PhotoLibrary::Photo& photo = photos[row];
        if (photo.isMovie)
            continue;
        const QString cached = thumbnailFile(source.deviceIdentifier, photo);
        QImage thumbnail(cached);
        if (thumbnail.isNull()) {
            std::string bytes;
            if (!library.read(photo.path, bytes))
                continue;
            thumbnail = makeThumbnail(bytes);
            // A cache file that cannot be written only means making it again next time.
            if (!thumbnail.isNull())
                thumbnail.save(cached, "PNG");
        }
        if (!thumbnail.isNull())
            batch.emplace_back(static_cast<int>(row), thumbnail);
        if (sinceBatch.elapsed() >= kBatchMs)
            send();
    }
    send();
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
    m_services.openPanel.beginSheet(panel, [this, photos = std::move(photos)](bool confirmed,
                                                                             const QStringList& paths) mutable {
        if (confirmed && !paths.isEmpty())
            importInto(paths.first(), std::move(photos));
    });
}

void QBCameraInterfaceHandler::importInto(const QString& folder, std::vector<PhotoLibrary::Photo> photos)
{
    QBInterfaceHandler& window = m_services.window;
    m_importing = true;
    window.disableToolBar();
    window.setStopCopying(false);
    window.showLoading(true, QStringLiteral("Importing photos, please wait..."), false);
    try {
        m_services.workers.start("copySelectedPhotos", [this, folder, photos = std::move(photos)] {
            ImportResult result;
            try {
                QBInterfaceHandler& window = m_services.window;
                Source source = m_services.openSource();
                PhotoLibrary library(source.connection);
                ReplaceConfirmation confirmation(m_services.alerts, m_services.dispatcher,
                                                 ReplaceConfirmation::Operation::Copy, photos.size() > 1,
                                                 &staticMetaObject);
                const auto stopped = [&window] { return window.stopCopying(); };
                for (std::size_t i = 0; i < photos.size() && !result.stopped; ++i) {
                    const PhotoLibrary::Photo& photo = photos[i];
                    const QString name = QString::fromStdString(photo.name);
                    const QString text = QStringLiteral("Importing %1 (%2 of %3)").arg(name).arg(i + 1).arg(photos.size());
                    const double percent = 100.0 * static_cast<double>(i) / static_cast<double>(photos.size());
                    m_services.dispatcher.post([&window, percent, text] { window.updateCopyIndicator(percent, text); });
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
                    std::string error;
                    if (library.copyTo(photo.path, destination.toStdString(), stopped, error))
                        ++result.imported;
                    else if (stopped())
                        result.stopped = true;
                    else
                        result.failed << QStringLiteral("%1: %2").arg(name, QString::fromStdString(error));
                }
            } catch (...) {
                result.failed << QString::fromStdString(platform::Exception::fromCurrent(std::current_exception()).reason());
            }
            m_services.dispatcher.post([this, result] { finishCopyPhotos(result); });
        });
    } catch (...) {
        finishCopyPhotos(ImportResult{0, {QStringLiteral("no worker could be started")}, false});
    }
}

void QBCameraInterfaceHandler::finishCopyPhotos(const ImportResult& result)
{
    QBInterfaceHandler& window = m_services.window;
    m_importing = false;
    window.hideLoading();
    window.enableToolBar();
    if (!result.failed.isEmpty())
        showCopyError(QStringLiteral("These photos could not be imported:\n") + result.failed.join(QLatin1Char('\n')));
    Q_EMIT importFinished(result.imported, static_cast<int>(result.failed.size()), result.stopped);
}

void QBCameraInterfaceHandler::showCopyError(const QString& message)
{
    m_services.alertManager.showAlertWithDic({{QStringLiteral("title"), kCopyError}, {QStringLiteral("message"), message}});
    m_services.logs.insertQuenbarLogWithTitle(kCopyError,
                                              platform::Exception(kCopyError.toStdString(), message.toStdString()));
}

void QBCameraInterfaceHandler::cameraDeviceViewOpenPicturesAtIndex(const QList<int>& rows)
{
    std::vector<PhotoLibrary::Photo> photos;
    for (int row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < m_model.photos().size())
            photos.push_back(m_model.photos()[row]);
    if (photos.empty())
        return;
    m_services.workers.start("openPhotos", [this, photos = std::move(photos)] {
        Source source = m_services.openSource();
        PhotoLibrary library(source.connection);
        QStringList opened, failed;
        QDir().mkpath(m_services.temporaryFolder);
        for (const PhotoLibrary::Photo& photo : photos) {
            // A folder of its own inside the private temporary folder: photos
            // of one name from different DCIM folders never meet, and nobody
            // else can put a file there.
            QTemporaryDir folder(m_services.temporaryFolder + QStringLiteral("/photo-XXXXXX"));
            folder.setAutoRemove(false);
            const QString local = folder.filePath(QString::fromStdString(photo.name));
            std::string error = "no private folder could be made for it";
            if (folder.isValid() && library.copyTo(photo.path, local.toStdString(), [] { return false; }, error))
                opened << local;
            else
                failed << QStringLiteral("%1: %2").arg(QString::fromStdString(photo.name), QString::fromStdString(error));
        }
        m_services.dispatcher.post([this, opened, failed] {
            for (const QString& file : opened)
                m_services.workspace.openFile(file);
            if (!failed.isEmpty())
                showCopyError(QStringLiteral("These photos could not be opened:\n") + failed.join(QLatin1Char('\n')));
        });
    });
}
