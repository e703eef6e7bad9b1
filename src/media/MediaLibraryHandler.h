#pragma once

#include "QBStartCopyArrayObject.h"
#include "iPodPlaylistObj.h"
#include "ipoddb/iPodPlaylist.h"
#include "ipoddb/iPodTrack.h"
#include "uibase/iPodHandler.h"

#include "browser/MediaLibraryPane.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MediaLeftPanes;
class MediaLibraryDevice;
class QBAlertManager;
class QBLogsManager;
class MainWindowServices;
class iPodHelper;

namespace platform {
class Dispatcher;
class Workers;
class Workspace;
} // namespace platform

// The media library of the program: loads the connected iOS device's library,
// or a mounted classic iPod's, on a worker; files the tracks into the special
// playlists and the user's playlists; shows a playlist, filters it for the
// search field and plays a track; follows the classic iPod watcher; and drops
// everything when the device goes. All of its state belongs to the main
// thread: a load builds its library apart and hands it over whole.
class MediaLibraryHandler : public QObject, public iPodHandler, public MediaLibraryPane {
    Q_OBJECT
public:
    struct Services {
        platform::Dispatcher& dispatcher;
        platform::Workers& workers;
        platform::Workspace& workspace;
        MainWindowServices& window;
        QBAlertManager& alerts;
        QBLogsManager& logs;
        iPodHelper& watcher;
        // The process's private temporary folder: each load copies the database into a folder of its own there.
        std::string temporaryFolder;
        // Free bytes of the volume holding a path.
        std::function<double(const QString&)> freeSpace;
    };

    // A library as a load builds it.
    struct Library {
        std::vector<iPodTrackPtr> allTracks;
        std::vector<std::shared_ptr<iPodPlaylistObj>> specialPlaylists;
        std::vector<std::shared_ptr<iPodPlaylistObj>> playlists;
    };

    explicit MediaLibraryHandler(Services services, QObject* parent = nullptr);
    ~MediaLibraryHandler() override;

    // Made after the handler: the device model and the left panes.
    void setDevice(MediaLibraryDevice* device) { m_device = device; }
    void setLeftPanes(MediaLeftPanes* panes) { m_panes = panes; }

    // The seven special playlists with the tracks filed by kind.
    static void addTracks(const std::vector<iPodTrack>& records, const std::optional<QString>& mountPath,
                          Library& library, const std::function<void(std::size_t)>& progress = {});
    // The user's playlists: their music and music videos, in playlist order.
    static void addPlaylists(const std::vector<iPodPlaylist>& records, Library& library,
                             const std::function<void(std::size_t)>& progress = {});
    // Enough room for the tracks on the volume of `path`: half a gibibyte stays free.
    // Any thread.
    bool mediaCopyingCheckisEnoughDiskSpace(const QString& path, const std::vector<iPodTrackPtr>& tracks) const;
    // Where copies of device tracks are made.
    QString temporaryFolder() const { return QString::fromStdString(m_services.temporaryFolder); }
    // The playlist-order and kind columns of the track table stay where they are.
    static bool shouldReorderColumn(const QString& identifier);
    // Title, album or artist contains the text, case and diacritics ignored.
    static bool matchesSearch(const iPodTrackObj& track, const QString& foldedText);
    // Case and diacritics folded away.
    static QString folded(const QString& text);

    // iPodHandler
    bool iPodFullyLoaded() const override { return m_iPodFullyLoaded; }
    bool isAniPodLoaded() const override { return m_isAniPodLoaded; }
    bool currentlyLoading() const override { return m_currentlyLoading; }
    bool doesARegularIpodExists() const override { return m_doesARegularIpodExists; }
    bool showiPodView() const override { return m_showiPodView; }
    void flushData() override;
    void detectiPod() override;
    void searchForString(const QString& text) override;
    void enableiPodBrowserViewMenu(bool enable) override;

    // MediaLibraryPane
    std::vector<PanePlaylist> specialPlaylistsArray() const override;
    std::vector<PanePlaylist> playlistsArray() const override;
    void setSelectedPlaylistContent(const PanePlaylist& playlist) override;
    void clearSearchField() override;

    bool isIos() const { return m_isIos; }
    bool wasIpodMounted() const { return m_wasIpodMounted; }
    const QString& iPodPath() const { return m_iPodPath; }
    const Library& library() const { return m_library; }
    // The shown playlist (none: all tracks); its tracks after the search.
    const iPodPlaylistObj* selectedPlaylist() const { return m_selectedPlaylist.get(); }
    const std::vector<iPodTrackPtr>& arrangedTracks() const { return m_arranged; }
    bool viewMenuEnabled() const { return m_viewMenuEnabled; }

    // The copy wizard's kind rows get their counts; the ticked ones make the
    // tracks a copy of the library takes, each track once.
    void setCopyWithStats(std::vector<QBStartCopyArrayObject>& rows);
    const std::vector<iPodTrackPtr>& tracksToCopy() const { return m_tracksToCopy; }
    // A copy of the selection copies these.
    void setTracksToCopy(std::vector<iPodTrackPtr> tracks) { m_tracksToCopy = std::move(tracks); }
    // The wizard's selection text: the selected tracks, or without any the
    // selected playlist; records which of the two the copy takes.
    QString setCopySelectionWithStats(std::size_t selectedTracks, const iPodPlaylistObj* selectedPlaylist);
    bool selectionIsPlayList() const { return m_selectionIsPlayList; }

    // The copy wizard's finish page: the copy log's rows by status.
    struct CopyStatistics {
        std::size_t processed = 0;
        std::size_t copied = 0;
        std::size_t errors = 0;
        std::size_t duplicates = 0;
        long long remaining = 0;
        // The copy log file written; "" when none was.
        QString logFile;
    };
    // At the end of a copy: the statistics, and the copy log saved in
    // `logFolder` (the run's destination) when one is given.
    CopyStatistics prepareLogsTableAndCopyingStats(const QString& logFolder, const QDateTime& now) const;

    // Opens the track in the desktop's player; a device's track is copied to
    // the computer first, on a worker.
    void openMedia(const iPodTrackPtr& track);

    // The classic iPod watcher's notifications.
    void iPodAvailable();
    void iPodUnavailable();
    void iPodMountSuccess();
    void iPodEjected();

Q_SIGNALS:
    // The tracks of the shown playlist or their filter changed.
    void arrangedTracksChanged();
    // Another playlist is about to be shown: the track table shows the
    // playlist order for a user's playlist.
    void playlistShown(int playListType);
    void searchFieldCleared();
    void viewMenuEnabledChanged(bool enabled);
    // The library was dropped: the copy wizard closes.
    void libraryFlushed();

private:
    void loadiPodDatabaseWithPath(const std::optional<QString>& mountPath);
    void loadFinished(unsigned generation, std::shared_ptr<Library> library, const QString& error);
    void classicIPodGone();
    void rearrange();

    Services m_services;
    MediaLibraryDevice* m_device = nullptr;
    MediaLeftPanes* m_panes = nullptr;

    Library m_library;
    std::shared_ptr<const iPodPlaylistObj> m_selectedPlaylist;
    QString m_foldedSearch;
    std::vector<iPodTrackPtr> m_arranged;
    std::vector<iPodTrackPtr> m_tracksToCopy;
    QString m_iPodPath;
    // Each load and each flush makes the loads before it stale.
    unsigned m_generation = 0;

    bool m_isAniPodLoaded = false;
    bool m_isIos = false;
    bool m_doesARegularIpodExists = false;
    bool m_wasIpodMounted = false;
    bool m_iPodFullyLoaded = false;
    bool m_showiPodView = false;
    bool m_currentlyLoading = false;
    // Nothing loaded or loading counts as flushed: a flush then has nothing to do.
    bool m_isFlushed = true;
    bool m_viewMenuEnabled = false;
    bool m_selectionIsPlayList = false;
};
