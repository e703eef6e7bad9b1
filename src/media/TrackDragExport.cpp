/*
 * Copies tracks into a new temporary folder on a worker and hands the paths to a callback on the
 * main thread. copyFilesDragAndDrop shows the loading sheet and starts the worker; copyTracks
 * makes the files, and its list returns through the dispatcher, where the sheet is closed before
 * the callback runs. The worker uses this object through a bare pointer, so the object must
 * outlive it.
 */
#include "TrackDragExport.h"

#include "MediaLibraryHandler.h"
#include "QBCopyToFolder.h"

#include "device/model/ItemPaths.h"
#include "platform/Dispatcher.h"
#include "platform/Workers.h"
#include "uibase/ActionFailureReporter.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBAlertManager.h"

#include <QUrl>
#include <QVariant>

namespace {
const QString kCopyingMedia = QStringLiteral("Copying Media, please wait...");
const QString kCopyingFileError = QStringLiteral("Copying File Error");
} // namespace

TrackDragExport::TrackDragExport(Services services) : m_services(std::move(services)) {}

void TrackDragExport::copyFilesDragAndDrop(std::vector<iPodTrackPtr> tracks, std::function<void(QStringList)> done)
{
    const bool isIos = m_services.library.isIos();
    const QString operation = isIos ? QStringLiteral("copyTracksToPathForiOS")
                                    : QStringLiteral("copyTracksToPathForNoniOS");
    // A stop flag left set by an earlier copy would end this one before its first track.
    m_services.window.setStopCopying(false);
    m_services.window.showLoading(true, kCopyingMedia, true);
    try {
        // done is copied into the lambda, not moved, because the outer catch still needs it when
        // the worker cannot be started.
        m_services.workers.start(operation.toStdString(), [this, tracks = std::move(tracks), done, isIos, operation] {
            QStringList copies;
            try {
                copies = copyTracks(tracks, isIos);
            } catch (...) {
                m_services.failures.report(kCopyingFileError, operation, std::current_exception());
                copies.clear();
            }
            MainWindowServices& window = m_services.window;
            // The application asking waits for this answer, whatever happened.
            m_services.dispatcher.post([&window, done, copies] {
                window.hideLoading();
                done(copies);
            });
        });
    } catch (...) {
        m_services.failures.report(kCopyingFileError, operation, std::current_exception());
        done({});
    }
}

QStringList TrackDragExport::copyTracks(const std::vector<iPodTrackPtr>& tracks, bool isIos)
{
    const QString folder = makeCopiesFolder(m_services.temporaryFolder, "tracks-");
    QStringList copies;
    for (const iPodTrackPtr& track : tracks) {
        // Stop is looked at before each track, and the empty list drops the paths of copies
        // already made.
        if (m_services.window.stopCopying())
            return {};
        if (!track)
            continue;
        // Tracks of the same name get numbers, as in a folder copy.
        const QString target = QBCopyToFolder::numberedPath(folder + QLatin1Char('/') +
                                                            QBCopyToFolder::targetFileName(*track));
        if (!m_services.folderCopy.copyFile(track, target, false)) {
            const QVariantMap failure{{QStringLiteral("finalPath"), QUrl::fromLocalFile(target).toString()},
                                      {QStringLiteral("theTrack"), QVariant::fromValue(track)}};
            if (isIos)
                m_services.alertManager.displayAlertForSimpleCopyiPhoneFile(failure);
            else
                m_services.alertManager.displayAlertForSimpleCopyNoniPhoneFile(failure);
            return copies;
        }
        copies << target;
    }
    // Only a run through the whole list gets here; Stop and a failed copy return earlier, without
    // the sound.
    MainWindowServices& window = m_services.window;
    m_services.dispatcher.post([&window] { window.playSound(); });
    return copies;
}
