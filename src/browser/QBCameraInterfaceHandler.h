#pragma once

#include "PhotoListModel.h"
#include "PhotosImport.h"
#include "ThumbnailQueue.h"

#include "uibase/ui/PromisedFilesDragData.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ActionFailureReporter;
class MainWindowServices;
class OpenPanelPresenter;
class QBAlertManager;
class QBLogsManager;

namespace platform {
class AlertPresenter;
class Dispatcher;
class Workers;
class Workspace;
namespace mobiledevice {
class AfcConnection;
}
} // namespace platform

// The device's camera roll in the photo view: its photos listed from /DCIM
// and their thumbnails made on workers, each kept in a cache file (per device,
// under a size cap) so the next time they come at once; the import of the selected photos, or all of them,
// into a folder the user picks, with progress, Stop, and the question before a
// file is replaced; and a photo opened in the desktop's image viewer. The
// toolbar is off while an import runs. Main thread, but for the workers.
class QBCameraInterfaceHandler : public QObject, public PhotosImport {
    Q_OBJECT
public:
    // A file connection to the media partition, and whose it is.
    struct Source {
        std::shared_ptr<platform::mobiledevice::AfcConnection> connection;
        std::string deviceIdentifier;
    };

    struct Services {
        platform::Dispatcher& dispatcher;
        platform::Workers& workers;
        MainWindowServices& window;
        // The replace question.
        platform::AlertPresenter& alerts;
        QBAlertManager& alertManager;
        QBLogsManager& logs;
        OpenPanelPresenter& openPanel;
        platform::Workspace& workspace;
        // Opens a connection of its own, in the device session's turn; called on a worker.
        std::function<Source()> openSource;
        // Where thumbnails are kept, and the process's private temporary folder.
        QString thumbnailFolder;
        QString temporaryFolder;
        // Keeps the program running while a drop target waits for dragged photos.
        PromisedFilesDragData::RunUntil runUntil;
        // The most each device's thumbnails may take on disk; the least
        // recently shown go first.
        std::uint64_t thumbnailCacheBytes = 64ull * 1024 * 1024;
    };

    explicit QBCameraInterfaceHandler(Services services, QObject* parent = nullptr);
    ~QBCameraInterfaceHandler() override;

    PhotoListModel& model() { return m_model; }
    QItemSelectionModel& selection() { return m_selection; }

    // PhotosImport
    void loadPhotos() override;
    bool hasSelectedPhotos() const override;
    void setCopyAll(bool all) override { m_copyAll = all; }
    void copySelectedPhotos() override;

    void clear() override;

    bool copyAll() const { return m_copyAll; }
    // Double click or space on the photos at these rows.
    void cameraDeviceViewOpenPicturesAtIndex(const QList<int>& rows);
    // What a drag of the photos at these rows out of the view carries: files
    // of this computer, copied from the device when a drop target asks.
    std::unique_ptr<QMimeData> dragData(const QList<int>& rows);
    // Where the thumbnails of that device are kept.
    QString thumbnailFolderOf(const std::string& deviceIdentifier) const;
    // Forgets every device's thumbnails.
    void clearThumbnails();
    bool isImporting() const { return m_importing; }
    // The rows the view shows, `first` to `last`: their thumbnails are made
    // first, then those nearest to them.
    void setVisibleRows(int first, int last);

Q_SIGNALS:
    // A listing or an import has ended.
    void photosListed(bool listed);
    void importFinished(int imported, int failed, bool stopped);

private:
    struct ImportResult;
    std::vector<PhotoLibrary::Photo> photosToCopy() const;
    void importInto(const QString& folder, std::vector<PhotoLibrary::Photo> photos);
    void finishCopyPhotos(const ImportResult& result);
    // What a listing's workers hold themselves: a worker may outlive the
    // handler, and reaches it only through what it posts to the window, after
    // the window checks that the listing is still the latest.
    struct Listing {
        platform::Dispatcher& dispatcher;
        platform::Workers& workers;
        std::function<Source()> openSource;
        QString thumbnailFolder;
        std::uint64_t capBytes;
        std::shared_ptr<std::atomic<unsigned>> current;
        unsigned generation;
        std::shared_ptr<ThumbnailQueue> queue;
        QBCameraInterfaceHandler* handler;
        bool isCurrent() const { return *current == generation; }
    };
    static void makeThumbnails(const Listing& listing, Source source, std::vector<PhotoLibrary::Photo> photos);
    // Starts `count` more thumbnail workers, each with a connection of its own.
    static void startThumbnailHelpers(const Listing& listing, std::size_t count,
                                      const std::function<void(Source)>& work);
    static QString deviceFolderIn(const QString& thumbnailFolder, const std::string& deviceIdentifier);
    static QString thumbnailFile(const QString& deviceFolder, const PhotoLibrary::Photo& photo);
    // Drops the least recently shown thumbnails of the device's folder until
    // it fits `capBytes`, and loose files in `thumbnailFolder`. Static, as is
    // what the thumbnail workers call: a worker may outlive the handler.
    static void trimThumbnails(const QString& thumbnailFolder, const QString& deviceFolder, std::uint64_t capBytes);
    std::vector<PhotoLibrary::Photo> photosAt(const QList<int>& rows) const;
    // Copies each photo into a private folder of its own, on a worker; `done`
    // gets the copies on the main thread after the failures are reported.
    void copyToPrivateFolders(std::vector<PhotoLibrary::Photo> photos, const QString& failure,
                              std::function<void(const QStringList&)> done);
    void showCopyError(const QString& message);

    Services m_services;
    PhotoListModel m_model;
    QItemSelectionModel m_selection;
    bool m_copyAll = false;
    bool m_importing = false;
    // Each listing, and each clear, starts a new generation: results of older
    // ones are dropped.
    std::shared_ptr<std::atomic<unsigned>> m_generation;
    bool m_listing = false;
    // The rows of the current listing still without a thumbnail.
    std::shared_ptr<ThumbnailQueue> m_thumbnailQueue;
    std::size_t m_firstVisible = 0;
    std::size_t m_lastVisible = 0;
};
