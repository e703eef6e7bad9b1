#pragma once

#include "uibase/iPodTrackObj.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class CopyWizardSteps;
class DestinationFolders;
class MainWindowServices;
class MediaLibraryDevice;
class MediaLibraryHandler;
class QBAlertManager;
class QBLogsManager;

namespace platform {
class AlertPresenter;
class Dispatcher;
class UserDefaults;
class Workers;
} // namespace platform

// Copies media tracks of the loaded library into a folder of this computer,
// by artist and album, one media copy log row per track. It also puts single
// tracks into the media player's folder for the media player copy.
//
// A track's file is written in its destination folder without a name, or
// where that cannot be under a temporary name, and named once complete, so a
// failed copy never leaves half a file and an existing file is only ever
// replaced when the user said so.
class QBCopyToFolder {
    Q_GADGET
public:
    struct Services {
        platform::Dispatcher& dispatcher;
        platform::Workers& workers;
        platform::AlertPresenter& alerts;
        MainWindowServices& window;
        QBAlertManager& alertManager;
        QBLogsManager& logs;
        platform::UserDefaults& defaults;
        MediaLibraryHandler& library;
        // Tells the script relay that the copy is over; may be empty.
        std::function<void()> postRelayQuit;
    };

    // What to do when a file already stands at a destination.
    enum DuplicateMode { NumberedCopy = 0, Skip = 1, Replace = 2, Ask = 3 };
    // The state of the current item.
    enum SaveStatus { ItemInProgress = 0, RunStarted = 1, ItemCopied = 2, ItemFailed = 3 };

    // A media player library entry that has the track already.
    struct Duplicate {
        QString title;
        QString path;
    };

    explicit QBCopyToFolder(Services services);

    void setDevice(MediaLibraryDevice* device) { m_device = device; }

    // Main thread: a copy of the tracks into the wizard's destination; the
    // wizard is told the total, each track done and the end of the run.
    void copyTracks(const std::vector<iPodTrackPtr>& tracks, CopyWizardSteps& wizard);
    // Main thread: whether the volume of `path` has room for the tracks, or the
    // user chose to go on anyway; false is the user's "Stop".
    bool confirmDiskSpace(const QString& path, const std::vector<iPodTrackPtr>& tracks);

    // Worker thread of the media player copy: puts the track into
    // <mediaFolder>/<kind>/<artist>/<album>/ and writes its log row. A
    // duplicate whose file is still there skips the track.
    void copyTrackForiTunes(const iPodTrackPtr& track, const QString& mediaFolder,
                            const std::optional<Duplicate>& duplicate);
    // After copyTrackForiTunes: the file it wrote, whether it skipped the
    // track as present, and how the item ended.
    QString lastCopiedPath() const;
    bool hasBeenSkippedForiTunes() const { return m_hasBeenSkippedForiTunes; }
    int saveStatus() const { return m_saveStatus; }

    void setSaveDuplicateHandling(int mode) { m_copyDuplicates = mode; }
    bool copyDuplicates() const { return m_copyDuplicates != 0; }
    bool isRunning() const { return m_running; }

    // Every "/" becomes ":", then every "." becomes "_".
    static QString cleanUpString(const QString& text);
    // The file name of a track, without extension: "2-05 Title", "05 Title",
    // "Title" or "Untitled track"; safe as one name of a folder.
    static QString trackFileName(const iPodTrackObj& track);
    // trackFileName made safe as one name, with the extension of the track's file.
    static QString targetFileName(const iPodTrackObj& track);
    // `path` when nothing stands there, else the first free "<name> N.<extension>".
    static QString numberedPath(const QString& path);
    // A folder or file name made safe by the one naming rule of exports
    // (ExportFileNames::safeFileName); "Untitled track" when empty.
    static QString safeName(const QString& name, int reserveBytes = 0);
    // Any thread: copies the track's file (from the device or the mounted
    // iPod) to `destination`, which appears only once complete; a failure
    // writes the Error row.
    bool copyFile(const iPodTrackPtr& track, const QString& destination, bool replace);
    // The media player's folder for the track's kind.
    static QString addTypeToPathForiTunesForTrack(const iPodTrackObj& track);

private:
    enum class Clash { Copy, Skip, Cancel };

    void save(std::vector<iPodTrackPtr> tracks, QString destination, CopyWizardSteps* wizard);
    // copyFile into `destination`, making its folder first; the folders it
    // made are removed again when the copy fails. An Error row on failure.
    bool copyIntoFolder(const iPodTrackPtr& track, const QString& destination, bool replace,
                        DestinationFolders& opened);
    // copyFile through the folder held open by the run.
    bool copyFile(const iPodTrackPtr& track, const QString& destination, bool replace, DestinationFolders& opened);
    Clash resolveClash(QString& destination, bool& replace);
    void log(const iPodTrackPtr& track, const char* status, const QString& details = QString());

    Services m_services;
    MediaLibraryDevice* m_device = nullptr;
    std::atomic<bool> m_running{false};
    // Used by the one run on its worker.
    int m_copyDuplicates = Ask;
    bool m_askDuplicateHandlingAgain = true;
    std::atomic<int> m_saveStatus{RunStarted};
    std::atomic<bool> m_hasBeenSkippedForiTunes{false};
    QString m_lastCopiedPath;
};
