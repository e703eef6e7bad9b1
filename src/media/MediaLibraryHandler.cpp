/*
 * Loads the library of a connected iOS device or a mounted classic iPod, keeps it, and serves the
 * track list, playlists, copy jobs and statistics from it. A load parses and builds a separate
 * Library on a worker, then posts it to loadFinished, which installs it and shows the panes. Loads
 * and flushes both advance m_generation, so a result that comes too late is dropped. The watcher's
 * signals drive the classic iPod's part, ending in classicIPodGone. The visible list, m_arranged,
 * is derived from the selected playlist and the search text, so a change to either must be
 * followed by rearrange.
 */
#include "MediaLibraryHandler.h"

#include "CopyLogStatus.h"
#include "MediaLeftPanes.h"
#include "MediaLibraryDevice.h"
#include "iPodHelper.h"
#include "ipoddb/iPodDBParser.h"
#include "ipoddb/iPodMediaKind.h"

#include "platform/Dispatcher.h"
#include "platform/Workers.h"
#include "platform/Workspace.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"

#include <QFileInfo>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

const QString kLoadingLibrary = QStringLiteral("Loading library, please wait...");

// The special playlists in the order the left pane lists them; "Playlists" gathers kind 0 too.
const std::pair<const char*, int> kSpecialPlaylists[] = {
    {"Music", iPodMediaKindMusic},      {"Movies", iPodMediaKindMovie},     {"TV Shows", iPodMediaKindTVShow},
    {"Podcasts", iPodMediaKindPodcast}, {"iTunes U", iPodMediaKindiTunesU}, {"Audio Books", iPodMediaKindAudiobook},
    {"Playlists", iPodMediaKindMusic},
};

// Progress is handed to the main thread about a hundred times per list, not once per row.
std::function<void(std::size_t)> throttled(platform::Dispatcher& dispatcher, MainWindowServices& window,
                                           std::size_t total, const QString& text)
{
    // Posted at once, before the caller starts its loop, so that the total is set ahead of the
    // counts measured against it.
    dispatcher.post([&window, total, text] {
        window.setLoadingIndicatorTotaltems(static_cast<long long>(total));
        window.showLoading(false, text, false);
    });
    // At least 1, because an empty list would otherwise make the modulo below divide by zero. With
    // 1000 rows the step is 10 and 100 updates are posted; with 50 rows each one is posted. The
    // test against the total lets the last count through when the step doesn't divide it.
    const std::size_t step = std::max<std::size_t>(1, total / 100);
    return [&dispatcher, &window, step, total](std::size_t done) {
        if (done % step == 0 || done == total)
            dispatcher.post([&window, done] { window.updateCopyIndicatorNonPercent(static_cast<double>(done)); });
    };
}

PanePlaylist panePlaylist(const std::shared_ptr<iPodPlaylistObj>& playlist)
{
    // The row shares ownership of the playlist, so setSelectedPlaylistContent can use it directly
    // without looking it up by name.
    return PanePlaylist{playlist->playlistName, playlist->playListType, playlist};
}

} // namespace

MediaLibraryHandler::MediaLibraryHandler(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    // Availability only asks for a mount; loading starts from the mount-success signal. With this
    // object as receiver, Qt drops the connections when it is destroyed.
    iPodHelper& watcher = m_services.watcher;
    connect(&watcher, &iPodHelper::iPodHelperAvailableNotification, this, &MediaLibraryHandler::iPodAvailable);
    connect(&watcher, &iPodHelper::iPodHelperUnavailableNotification, this, &MediaLibraryHandler::iPodUnavailable);
    connect(&watcher, &iPodHelper::iPodHelperMountSuccessNotification, this, &MediaLibraryHandler::iPodMountSuccess);
    connect(&watcher, &iPodHelper::iPodHelperManuallyEjectedNotification, this, &MediaLibraryHandler::iPodEjected);
}

MediaLibraryHandler::~MediaLibraryHandler() = default;

// ---- building a library ---------------------------------------------------------

void MediaLibraryHandler::addTracks(const std::vector<iPodTrack>& records, const std::optional<QString>& mountPath,
                                    Library& library, const std::function<void(std::size_t)>& progress)
{
    // The special playlists are rebuilt, but allTracks is appended to, so the caller passes a
    // fresh Library. This runs on the load's worker and works on that Library alone, not on
    // m_library.
    library.specialPlaylists.clear();
    for (const auto& [name, kind] : kSpecialPlaylists) {
        auto playlist = std::make_shared<iPodPlaylistObj>();
        playlist->playlistName = QString::fromLatin1(name);
        playlist->playListKind = kind;
        playlist->isSpecialPlaylist = true;
        playlist->playListType = 2;
        library.specialPlaylists.push_back(std::move(playlist));
    }
    library.allTracks.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        iPodTrackPtr track = iPodTrackObj::fromRecord(records[i], mountPath);
        library.allTracks.push_back(track);
        if (track->mediaKind == iPodMediaKindMusicVideo) {
            // A music video joins every list of kind Music, which means both "Music" and
            // "Playlists", and not "Movies". Both lists hold the same track object, which lets
            // setCopyWithStats recognize the repeat.
            for (const auto& playlist : library.specialPlaylists)
                if (playlist->playListKind == iPodMediaKindMusic)
                    playlist->allSongsInPlaylist.push_back(track);
        } else if (track->mediaKind != iPodMediaKindVoiceMemo && track->mediaKind != iPodMediaKindOther) {
            // Only the first list of the kind is taken, so a song goes into "Music" and not into
            // "Playlists", which has the same kind. A ringtone matches no list and, like voice
            // memos and Other, stays in allTracks only.
            const auto first = std::find_if(library.specialPlaylists.begin(), library.specialPlaylists.end(),
                                            [&](const auto& p) { return p->playListKind == track->mediaKind; });
            if (first != library.specialPlaylists.end())
                (*first)->allSongsInPlaylist.push_back(track);
        }
        if (progress)
            progress(i + 1);
    }
}

void MediaLibraryHandler::addPlaylists(const std::vector<iPodPlaylist>& records, Library& library,
                                       const std::function<void(std::size_t)>& progress)
{
    // The first track of each id.
    std::unordered_map<std::int64_t, iPodTrackPtr> byId;
    byId.reserve(library.allTracks.size());
    // emplace leaves an existing key alone, so when two tracks share an id, playlists refer to the
    // earlier one.
    for (const iPodTrackPtr& track : library.allTracks)
        byId.emplace(track->theId, track);
    library.playlists.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const iPodPlaylist& record = records[i];
        auto playlist = std::make_shared<iPodPlaylistObj>();
        playlist->playlistName = QString::fromUtf8(record.name.data(), static_cast<qsizetype>(record.name.size()));
        playlist->playListType = record.isSmart;
        // Order and repeats are kept, while unknown ids and kinds other than music and music video
        // are left out. With 5 a song and 9 a podcast, the ids 5, 9, 5 give the song twice. A
        // playlist that ends up empty is still added below.
        for (const std::int64_t id : record.trackIds) {
            const auto found = byId.find(id);
            if (found == byId.end())
                continue;
            const int kind = found->second->mediaKind;
            if (kind == iPodMediaKindMusic || kind == iPodMediaKindMusicVideo)
                playlist->allSongsInPlaylist.push_back(found->second);
        }
        library.playlists.push_back(std::move(playlist));
        if (progress)
            progress(i + 1);
    }
}

// ---- loading ------------------------------------------------------------------------

void MediaLibraryHandler::detectiPod()
{
    // A connected iOS device takes precedence over a mounted classic iPod. m_isIos has to be
    // settled before the load starts, since loadFinished uses it to choose the pane and the way a
    // failure is handled.
    m_isIos = false;
    if (m_device && m_device->isDeviceConnected()) {
        m_isIos = true;
        m_device->setIgnoreDeviceEvents(false);
        m_services.window.showLoading(false, kLoadingLibrary, true);
        loadiPodDatabaseWithPath(std::nullopt);
    } else if (m_doesARegularIpodExists && !m_services.watcher.mountPoint().isEmpty()) {
        m_services.window.showLoading(false, kLoadingLibrary, true);
        // Holds back iOS arrivals and removals during the load; loadFinished lifts this after
        // showing the classic pane, and classicIPodGone lifts it when the iPod goes or its load
        // fails.
        if (m_device)
            m_device->setIgnoreDeviceEvents(true);
        loadiPodDatabaseWithPath(m_services.watcher.mountPoint());
    }
}

void MediaLibraryHandler::loadiPodDatabaseWithPath(const std::optional<QString>& mountPath)
{
    if (!m_device)
        return;
    m_currentlyLoading = true;
    // A load in flight is something a flush has to stop.
    m_isFlushed = false;
    if (mountPath)
        m_iPodPath = *mountPath;
    // The worker carries this number to loadFinished. If load 1 is running and a flush raises the
    // counter to 2, the result of load 1 no longer matches and is ignored; the worker itself is
    // not interrupted.
    const unsigned generation = ++m_generation;
    // The worker uses the device, dispatcher and window through these references, so they must
    // outlive it.
    MediaLibraryDevice& device = *m_device;
    platform::Dispatcher& dispatcher = m_services.dispatcher;
    MainWindowServices& window = m_services.window;
    const std::string folder = m_services.temporaryFolder;
    m_services.workers.start(
        "media library load", [this, &device, &dispatcher, &window, folder, mountPath, generation] {
            std::optional<std::string> mount;
            if (mountPath)
                mount = mountPath->toStdString();
            iPodDBParser reader(&device.session(), folder, mount);
            std::shared_ptr<Library> library;
            QString error;
            bool parsed = false;
            // Only the parsing holds the session turn; building the objects afterwards needs no
            // device. The error text is fetched within the same turn, before other device work can
            // take the session over.
            device.runInSessionTurn([&] {
                parsed = reader.parseDB();
                if (!parsed)
                    error = device.latestErrorMessage();
            });
            if (parsed) {
                // Filled here while no other thread can see it, and handed over complete. On a
                // failed parse the pointer stays null, which is how loadFinished tells failure
                // from an empty library.
                library = std::make_shared<Library>();
                addTracks(reader.tracks(), mountPath, *library,
                          throttled(dispatcher, window, reader.tracks().size(),
                                    QStringLiteral("Loading media, please wait...")));
                addPlaylists(reader.playlists(), *library,
                             throttled(dispatcher, window, reader.playlists().size(),
                                       QStringLiteral("Loading playlists, please wait...")));
            }
            dispatcher.post([this, generation, library, error] { loadFinished(generation, library, error); });
        });
}

void MediaLibraryHandler::loadFinished(unsigned generation, std::shared_ptr<Library> library, const QString& error)
{
    // A later load or a flush has taken over.
    if (generation != m_generation)
        return;
    MainWindowServices& window = m_services.window;
    // A failure without an error text shows no alert, but the state is still cleaned up below.
    if (!library) {
        if (!error.isEmpty())
            m_services.alerts.showAlertWithDic(
                {{QStringLiteral("title"), QStringLiteral("Error in loading iPod Database")},
                 {QStringLiteral("message"), error}});
        window.hideLoading();
        m_currentlyLoading = false;
        // Must be false here, or flushData, which both branches below reach, would return at once
        // and leave the old library and panes standing.
        m_isFlushed = false;
        // An iPod whose library cannot be shown is no device to the window,
        // as if it had gone; plugged in again, it is tried again.
        if (!m_isIos && m_doesARegularIpodExists)
            classicIPodGone();
        else
            flushData();
        return;
    }
    m_isFlushed = false;
    m_library = std::move(*library);
    window.setADeviceIsConnected(true);
    window.setMenuStatesForDeviceConnected();
    m_isAniPodLoaded = true;
    // The selection belongs to the library just replaced. Unless it is dropped before rearrange,
    // the list would go on showing that library's tracks.
    m_selectedPlaylist.reset();
    rearrange();
    m_iPodFullyLoaded = true;
    if (m_panes) {
        if (m_isIos) {
            m_panes->showiOSLibrary();
        } else {
            m_panes->showClassicLibrary();
            if (m_device)
                m_device->setIgnoreDeviceEvents(false);
        }
    }
    window.hideLoading();
    window.hideImageConnectDevice();
    window.showView(QBView::IPod);
    m_showiPodView = true;
    m_currentlyLoading = false;
}

void MediaLibraryHandler::flushData()
{
    // A repeated flush does nothing and emits no second libraryFlushed; starting a load clears the
    // flag again.
    if (m_isFlushed)
        return;
    // Makes a load still in flight out of date, so that its result cannot bring the library back
    // after the flush.
    ++m_generation;
    MainWindowServices& window = m_services.window;
    if (m_currentlyLoading) {
        m_currentlyLoading = false;
        window.hideLoading();
    }
    m_isAniPodLoaded = false;
    m_isIos = false;
    m_iPodFullyLoaded = false;
    m_showiPodView = false;
    // A device that stays (its library failed to load) keeps its menus.
    window.setADeviceIsConnected(m_device && m_device->isDeviceConnected());
    // The library and the selection are both emptied before rearrange, which then leaves
    // m_arranged empty too. Listeners therefore hear arrangedTracksChanged first and
    // libraryFlushed last, once all the state is cleared.
    m_library = Library{};
    m_tracksToCopy.clear();
    m_selectedPlaylist.reset();
    rearrange();
    if (m_panes)
        m_panes->removeLibrary();
    window.setMenuStatesForDeviceConnected();
    m_isFlushed = true;
    Q_EMIT libraryFlushed();
}

// ---- the classic iPod -------------------------------------------------------------

void MediaLibraryHandler::iPodAvailable()
{
    // Records whether the iPod was mounted before this call asked for it. An iPod that is already
    // mounted gets no further action here.
    m_wasIpodMounted = m_services.watcher.isMounted();
    if (!m_wasIpodMounted)
        m_services.watcher.mount();
}

void MediaLibraryHandler::iPodMountSuccess()
{
    // Has to be set before the call, because detectiPod considers the watcher's mount point only
    // while this flag is true.
    m_doesARegularIpodExists = true;
    detectiPod();
}

void MediaLibraryHandler::iPodUnavailable()
{
    // With the library already flushed there is nothing to take down, so the fuller path, which
    // would also disconnect and reconnect a connected iOS device, is avoided.
    if (!m_isFlushed)
        classicIPodGone();
    else
        m_doesARegularIpodExists = false;
}

void MediaLibraryHandler::iPodEjected()
{
    classicIPodGone();
}

void MediaLibraryHandler::classicIPodGone()
{
    flushData();
    m_doesARegularIpodExists = false;
    if (!m_device)
        return;
    // Lifted before the replay below, so that the device's own events are no longer held back when
    // it is set up.
    m_device->setIgnoreDeviceEvents(false);
    if (m_device->isDeviceConnected()) {
        // A device that came while the iPod's library was shown is set up now.
        m_device->deviceDisconnected();
        m_device->deviceConnected();
    } else {
        MainWindowServices& window = m_services.window;
        m_services.dispatcher.after(100, [&window] { window.showImageConnectDevice(); });
    }
}

// ---- the track list -----------------------------------------------------------------

QString MediaLibraryHandler::folded(const QString& text)
{
    // Decomposition splits an accented letter into its base letter and combining marks; the loop
    // drops the marks, and case folding does the rest, so "Beyoncé" becomes "beyonce". Marks are
    // tested one UTF-16 unit at a time, so those stored as surrogate pairs stay.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (!c.isMark())
            result.append(c);
    return result.toCaseFolded();
}

bool MediaLibraryHandler::matchesSearch(const iPodTrackObj& track, const QString& foldedText)
{
    // The search text must already be folded, as only the track's fields are folded here. Each
    // field is searched by itself: a text that spans the end of a title and the start of an artist
    // finds nothing.
    return folded(track.title).contains(foldedText) || folded(track.album).contains(foldedText) ||
           folded(track.artist).contains(foldedText);
}

void MediaLibraryHandler::searchForString(const QString& text)
{
    // A single character counts as no search and brings the whole list back. The comparison below
    // is between folded texts, so going from "cafe" to "Café" doesn't rebuild the list.
    const QString search = text.size() >= 2 ? folded(text) : QString();
    if (search == m_foldedSearch)
        return;
    m_foldedSearch = search;
    rearrange();
}

void MediaLibraryHandler::rearrange()
{
    // A search narrows the selected playlist, not the whole library. Without a selection the list
    // covers all tracks, including the voice memos and ringtones that no special playlist holds.
    const std::vector<iPodTrackPtr>& content = m_selectedPlaylist ? m_selectedPlaylist->allSongsInPlaylist
                                                                  : m_library.allTracks;
    m_arranged.clear();
    if (m_foldedSearch.isEmpty()) {
        m_arranged = content;
    } else {
        for (const iPodTrackPtr& track : content)
            if (matchesSearch(*track, m_foldedSearch))
                m_arranged.push_back(track);
    }
    // Emitted after each rebuild, even when the resulting list is the same as before.
    Q_EMIT arrangedTracksChanged();
}

std::vector<PanePlaylist> MediaLibraryHandler::specialPlaylistsArray() const
{
    std::vector<PanePlaylist> rows;
    for (const auto& playlist : m_library.specialPlaylists)
        rows.push_back(panePlaylist(playlist));
    return rows;
}

std::vector<PanePlaylist> MediaLibraryHandler::playlistsArray() const
{
    std::vector<PanePlaylist> rows;
    for (const auto& playlist : m_library.playlists)
        rows.push_back(panePlaylist(playlist));
    return rows;
}

void MediaLibraryHandler::setSelectedPlaylistContent(const PanePlaylist& playlist)
{
    // A row without a playlist clears the selection, and rearrange then shows all tracks. The
    // search text is kept and applies to the new content.
    m_selectedPlaylist = playlist.playlist;
    Q_EMIT playlistShown(playlist.playListType);
    rearrange();
}

void MediaLibraryHandler::clearSearchField()
{
    // Only announces the clearing: m_foldedSearch keeps its value until searchForString is called
    // with the new text.
    Q_EMIT searchFieldCleared();
}

void MediaLibraryHandler::enableiPodBrowserViewMenu(bool enable)
{
    if (m_viewMenuEnabled == enable)
        return;
    m_viewMenuEnabled = enable;
    Q_EMIT viewMenuEnabledChanged(enable);
}

// ---- playing and copying ------------------------------------------------------------

void MediaLibraryHandler::setCopyWithStats(std::vector<QBStartCopyArrayObject>& rows)
{
    m_tracksToCopy.clear();
    // A music video is in "Music" and in "Playlists": it is copied once.
    std::unordered_set<const iPodTrackObj*> taken;
    for (QBStartCopyArrayObject& row : rows) {
        // Rows are tied to special playlists by title, ignoring case and accents. A row that
        // matches none keeps its titleWithStats and adds no tracks.
        const QString wanted = folded(row.theTitle);
        const auto match = std::find_if(m_library.specialPlaylists.begin(), m_library.specialPlaylists.end(),
                                        [&wanted](const auto& p) { return folded(p->playlistName) == wanted; });
        if (match == m_library.specialPlaylists.end())
            continue;
        const std::vector<iPodTrackPtr>& songs = (*match)->allSongsInPlaylist;
        // The count is written for unticked rows too; only status 1 adds the tracks to the job.
        row.titleWithStats = QStringLiteral("%1 (%2)").arg(row.kind).arg(songs.size());
        if (row.status != 1)
            continue;
        // Tracks are told apart by object, not by id. With 8 songs and 2 music videos, "Music"
        // counts 10 and "Playlists" 2, yet ticking both gives 10 tracks to copy, not 12.
        for (const iPodTrackPtr& track : songs)
            if (taken.insert(track.get()).second)
                m_tracksToCopy.push_back(track);
    }
}

QString MediaLibraryHandler::setCopySelectionWithStats(std::size_t selectedTracks,
                                                       const iPodPlaylistObj* selectedPlaylist)
{
    // Selected tracks win over a selected playlist. With neither, the text is "Only Selected Media
    // (0)". m_selectionIsPlayList records which of the two the text stands for.
    if (selectedTracks > 0 || !selectedPlaylist) {
        m_selectionIsPlayList = false;
        return QStringLiteral("Only Selected Media (%1)").arg(selectedTracks);
    }
    m_selectionIsPlayList = true;
    return QStringLiteral("Only Selected Playlist \"%1\" (%2)")
        .arg(selectedPlaylist->playlistName)
        .arg(selectedPlaylist->allSongsInPlaylist.size());
}

void MediaLibraryHandler::openMedia(const iPodTrackPtr& track)
{
    if (!track)
        return;
    platform::Workspace& workspace = m_services.workspace;
    QBAlertManager& alerts = m_services.alerts;
    QBLogsManager& logs = m_services.logs;
    // Called directly for a classic iPod but from the worker for an iOS device, hence the posted
    // alert here, where the opening below uses the shown one. It captures references to the
    // services, which must outlive the worker.
    const auto missing = [&alerts, &logs](const iPodTrackPtr& track) {
        alerts.postAlertWithDic(
            {{QStringLiteral("title"), QStringLiteral("Error Copying File")},
             {QStringLiteral("message"),
              QStringLiteral("File doesn't exist on the device. Source path: \"%1\".").arg(track->path)}});
        logs.insertiPodLogWithTrack(track, CopyLogStatus::image(u"Error"), QStringLiteral("Error"),
                                    QStringLiteral("%1, %2, %3").arg(track->mediaType, track->artist, track->album));
    };
    // A player that cannot be started is said, under the title of the program's other openings.
    const auto play = [&workspace, &alerts](const QString& file) {
        // The worker hands this step to the dispatcher instead of calling it, so the player is not
        // started from the worker's thread.
        if (!workspace.openFile(file))
            alerts.showAlertWithDic(
                {{QStringLiteral("title"), QStringLiteral("Open File")},
                 {QStringLiteral("message"), QStringLiteral("No application could open (%1).").arg(file)}});
    };
    if (!m_isIos) {
        // A classic iPod's file is opened where it stands on the mounted disk, without a temporary
        // copy, so the check and the opening need no worker.
        if (track->path.isEmpty() || !QFileInfo(track->path).isFile())
            missing(track);
        else
            play(track->path);
        return;
    }
    if (!m_device)
        return;
    MediaLibraryDevice& device = *m_device;
    platform::Dispatcher& dispatcher = m_services.dispatcher;
    // The copy off the device takes its time: the window goes on meanwhile.
    m_services.workers.start("media open", [track, missing, play, &device, &dispatcher, &logs] {
        if (!device.fileExists(track->path)) {
            missing(track);
            return;
        }
        const QVariantMap answer = device.copyTrackToTempFolder(track);
        // Read before the outcome is known because it serves both: the path to play on success,
        // the reason to log on failure. A missing "Success" reads as 0 and so counts as a failure.
        const QString info = answer.value(QStringLiteral("Info")).toString();
        if (answer.value(QStringLiteral("Success")).toInt() != 1) {
            logs.insertiPodLogWithTrack(track, CopyLogStatus::image(u"Error"), QStringLiteral("Error"), info);
            return;
        }
        dispatcher.post([play, info] { play(info); });
    });
}

MediaLibraryHandler::CopyStatistics MediaLibraryHandler::prepareLogsTableAndCopyingStats(const QString& logFolder,
                                                                                         const QDateTime& now) const
{
    CopyStatistics statistics;
    for (const auto& row : m_services.logs.iPodLogsArray()) {
        // Each log row counts as processed whatever its status, so this can exceed the sum of the
        // three counters. Unlike the picture lookup, the status comparison ignores case.
        ++statistics.processed;
        if (row->status.compare(QLatin1String("Copied"), Qt::CaseInsensitive) == 0)
            ++statistics.copied;
        else if (row->status.compare(QLatin1String("Duplicate"), Qt::CaseInsensitive) == 0)
            ++statistics.duplicates;
        else if (row->status.compare(QLatin1String("Error"), Qt::CaseInsensitive) == 0)
            ++statistics.errors;
    }
    // Computed in signed numbers, since the log can hold more rows than the job has tracks: 10
    // tracks and 7 rows leave 3, while 3 tracks and 5 rows give -2, raised to 0. Unsigned
    // subtraction would wrap to a huge count.
    statistics.remaining = std::max<long long>(0, static_cast<long long>(m_tracksToCopy.size()) -
                                                      static_cast<long long>(statistics.processed));
    if (!logFolder.isEmpty()) {
        const QString path = QStringLiteral("%1/Quenbar Media Copy Log - %2.txt")
                                 .arg(logFolder, now.toLocalTime().toString(QStringLiteral("dd_MM_yyyy HH-mm-ss")));
        // The path is reported only if the log was really saved; a failed save doesn't affect the
        // counters.
        if (m_services.logs.saveLogToPath(path))
            statistics.logFile = path;
    }
    return statistics;
}

bool MediaLibraryHandler::mediaCopyingCheckisEnoughDiskSpace(const QString& path,
                                                             const std::vector<iPodTrackPtr>& tracks) const
{
    // Free bytes are turned into GiB. Without a freeSpace function the space counts as 0, and the
    // check then fails even for an empty list because of the reserve below.
    const double free = (m_services.freeSpace ? m_services.freeSpace(path) : 0.0) / 1073741824.0;
    double megabytes = 0;
    for (const iPodTrackPtr& track : tracks)
        megabytes += track->size;
    // Track sizes are summed as megabytes, and half a GiB is kept in reserve. 2048 MB of tracks
    // need 2.0 + 0.5 = 2.5 GiB: exactly 2.5 free is enough, 2.4 is not.
    return !(megabytes / 1024.0 + 0.5 > free);
}

bool MediaLibraryHandler::shouldReorderColumn(const QString& identifier)
{
    // The order number and the type picture are refused; any other identifier is allowed, even an
    // unknown one.
    return identifier != QLatin1String("ORDER_NUMBER") && identifier != QLatin1String("TYPE_IMAGE");
}
