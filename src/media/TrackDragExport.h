#pragma once

#include "uibase/iPodTrackObj.h"

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class ActionFailureReporter;
class MainWindowServices;
class MediaLibraryHandler;
class QBAlertManager;
class QBCopyToFolder;

namespace platform {
class Dispatcher;
class Workers;
} // namespace platform

// Tracks dragged out of the media view's track table into another
// application. The application gets files: once it asks for them, the tracks
// are copied, by the folder copy's file copy and under its names, into a new
// folder of the program's temporary folder, on a worker, behind the loading
// sheet with its Stop button.
class TrackDragExport {
public:
    struct Services {
        platform::Dispatcher& dispatcher;
        platform::Workers& workers;
        MainWindowServices& window;
        QBAlertManager& alertManager;
        ActionFailureReporter& failures;
        MediaLibraryHandler& library;
        QBCopyToFolder& folderCopy;
        // The program's private temporary folder.
        std::string temporaryFolder;
    };

    explicit TrackDragExport(Services services);

    // Main thread: a drag starts with these tracks, in table order.
    void setDraggedObjects(std::vector<iPodTrackPtr> tracks) { m_draggedObjects = std::move(tracks); }
    const std::vector<iPodTrackPtr>& draggedObjects() const { return m_draggedObjects; }

    // Main thread: copies the tracks on a worker; `done` gets, on the main
    // thread, the copies in track order. A failed copy is reported and ends the
    // export, leaving the copies made before it; Stop hands over nothing.
    void copyFilesDragAndDrop(std::vector<iPodTrackPtr> tracks, std::function<void(QStringList)> done);

private:
    // The worker: the complete copies, or none after Stop.
    QStringList copyTracks(const std::vector<iPodTrackPtr>& tracks, bool isIos);

    Services m_services;
    std::vector<iPodTrackPtr> m_draggedObjects;
};
