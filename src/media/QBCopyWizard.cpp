/*
 * Runs the copy sheet as a small state machine: opening it refreshes the counts, next() and back()
 * move between pages, and startCopying() hands the chosen tracks to the folder copier or the media
 * player a second later. The receiver gets this object along with the tracks and can report
 * through the CopyWizardSteps calls. m_currentView changes at once while m_shownPage may follow
 * after a delay, and m_pageMove numbers the moves so that a delayed page or delayed next() from an
 * earlier move does nothing. Target, scope and ticked kinds live in the user defaults, so they
 * outlast the sheet.
 */
#include "QBCopyWizard.h"

#include "MediaPlayerCopy.h"
#include "QBCopyToFolder.h"
#include "iPodPlaylistObj.h"

#include "platform/Dispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBLogsManager.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kTarget = QStringLiteral("copyingTarget");
const QString kScope = QStringLiteral("copyingScope");
// The last copy destination. It is separate from kOpenPanelFolder, which is only read here, as the
// starting place of the panels.
const QString kLastFolder = QStringLiteral("lastPositionForMusicCopyToFolder");
const QString kOpenPanelFolder = QStringLiteral("lastPositionForOpenPanel");

// The fixed part of a kind row; key names the user default that holds its tick.
struct KindRow {
    const char* title;
    const char* image;
    const char* key;
};
// m_kindRows is built in this order, and buttonCellDidChange() uses one index for both, so the two
// must stay parallel.
const KindRow kKindRows[] = {
    {"Music", "ipod-music_icon16", "CopyIpodMusic"},         {"Movies", "ipod-movies_icon16", "CopyMovies"},
    {"TV Shows", "ipod-tv-shows_icon16", "CopyTvShows"},     {"Podcasts", "ipod-podcasts_icon16", "CopyPodCasts"},
    {"iTunes U", "ipod-itunes-u_icon16", "CopyiTunesU"},     {"Audio Books", "books_icon16", "CopyAudioBooks"},
    {"Playlists", "ipod-playlists_icon16", "CopyPlaylists"},
};

} // namespace

QBCopyWizard::QBCopyWizard(Services services, QObject* parent) : QObject(parent), m_services(std::move(services))
{
    connect(&m_services.library, &MediaLibraryHandler::libraryFlushed, this, &QBCopyWizard::hideCopyModalView);
    for (const KindRow& row : kKindRows) {
        QBStartCopyArrayObject object;
        object.theTitle = QString::fromLatin1(row.title);
        object.kind = object.theTitle;
        // The bare title stands in until setRows() has passed the rows to the library.
        object.titleWithStats = object.theTitle;
        object.image = QString::fromLatin1(row.image);
        object.status = m_services.defaults.boolForKey(QString::fromLatin1(row.key)) ? 1 : 0;
        m_kindRows.push_back(object);
    }
}

void QBCopyWizard::setMediaPlayerCopy(MediaPlayerCopy* copy)
{
    m_playerCopy = copy;
    Q_EMIT startPageChanged();
}

// ---- opening ---------------------------------------------------------------------------

void QBCopyWizard::copyToComputer()
{
    MediaLibraryHandler& library = m_services.library;
    m_selectionText = library.setCopySelectionWithStats(m_selectedTracks.size(), library.selectedPlaylist());
    setRows();
    showCopyModalView();
}

void QBCopyWizard::copySelectionToMediaPlayer()
{
    // Without a player the stored target is left alone, and targetIsFolder() answers folder
    // anyway.
    if (m_playerCopy)
        setTargetIsFolder(false);
    setScopeIsSelection(true);
    copyToComputer();
}

void QBCopyWizard::setRows()
{
    // The rows go to the library before its track total is read for the label below.
    m_services.library.setCopyWithStats(m_kindRows);
    m_libraryText = QStringLiteral("Library (%1)").arg(m_services.library.tracksToCopy().size());
    Q_EMIT startPageChanged();
}

void QBCopyWizard::showCopyModalView()
{
    // Comes before the early return, so the menu is disabled again even when the sheet is already
    // up. In that case the current page stays, and a copy in progress is not thrown back to the
    // start.
    m_services.window.setPrefsMenuEnabled(false);
    if (m_isCopyModalViewShown)
        return;
    reset();
    // A kind's own row offers the library only; a user's playlist or chosen tracks offer the selection too.
    const iPodPlaylistObj* playlist = m_services.library.selectedPlaylist();
    // Three selected tracks give two scope rows whatever the playlist. With no tracks, a special
    // playlist or no playlist at all gives one.
    const bool libraryOnly = m_selectedTracks.empty() && (!playlist || playlist->isSpecialPlaylist);
    m_scopeRows = libraryOnly ? 1 : 2;
    m_isCopyModalViewShown = true;
    // Must follow the assignment of m_scopeRows, which decides whether the stored scope counts.
    setWhatToCopyState();
    Q_EMIT sheetShownChanged(true);
}

void QBCopyWizard::hideCopyModalView()
{
    // This also runs on libraryFlushed, when the sheet may be closed already; the menu is enabled
    // either way, but the signal is sent only for a real change.
    m_services.window.setPrefsMenuEnabled(true);
    if (!m_isCopyModalViewShown)
        return;
    m_isCopyModalViewShown = false;
    Q_EMIT sheetShownChanged(false);
}

// ---- pages -------------------------------------------------------------------------------

QString QBCopyWizard::stepsImage() const
{
    switch (m_currentView) {
    case StartPage: return QStringLiteral("Copying-Steps-Start");
    case OptionsPlayerPage:
    case OptionsFolderPage: return QStringLiteral("Copying-Steps-Options");
    case CopyingPage: return QStringLiteral("Copying-Steps-Copy");
    case FinishPage: return QStringLiteral("Copying-Steps-Finish");
    }
    return QString();
}

// Makes the move in two steps: the logical page changes now, and the visible one after delayMs. In
// between m_shownPage is -1, so the sheet can take the old page away first.
void QBCopyWizard::addPageLater(Page page, int delayMs)
{
    m_currentView = page;
    m_shownPage = -1;
    const unsigned move = ++m_pageMove;
    const auto add = [this, page, move] {
        // If the user goes back during the 500 ms, the counter has moved from, say, 4 to 5, and
        // the page of move 4 is not added.
        if (move != m_pageMove)
            return;
        m_shownPage = page;
        Q_EMIT pageChanged();
    };
    if (delayMs == 0)
        add();
    else
        m_services.dispatcher.after(delayMs, add);
    Q_EMIT pageChanged();
}

// Each page decides its successor from the target as it is now, not as it was when the sheet
// opened. Leaving the start page also prepares the options, and leaving the copying page collects
// the statistics.
void QBCopyWizard::next()
{
    const bool folder = targetIsFolder();
    switch (m_currentView) {
    case StartPage:
        if (folder) {
            m_playerFolderText.clear();
            // On first use the music folder is stored as the last folder, so the read below has a
            // value to find.
            if (!m_services.defaults.hasKey(kLastFolder))
                m_services.defaults.setString(kLastFolder, m_services.musicFolder);
            setCopyDestination(m_services.defaults.stringForKey(kLastFolder));
            // The panel opens by itself half a second after the page appears. Both checks are
            // needed because the user may have gone back or closed the sheet meanwhile.
            m_services.dispatcher.after(1000, [this] {
                if (m_isCopyModalViewShown && m_currentView == OptionsFolderPage)
                    showSavePanel();
            });
        } else {
            const QString playerFolder = m_playerCopy ? m_playerCopy->iTunesLibraryPath() : QString();
            m_playerFolderText = playerFolder.isEmpty() ? m_services.musicFolder : playerFolder;
        }
        // Puts the progress at 0 of 1 and clears the duplicates of an earlier run.
        setTotalTracksToCopy(1);
        addPageLater(folder ? OptionsFolderPage : OptionsPlayerPage, 500);
        break;
    // A target switched to folder since the start page leads to the folder options instead of
    // straight to copying.
    case OptionsPlayerPage: addPageLater(folder ? OptionsFolderPage : CopyingPage, 500); break;
    case OptionsFolderPage: addPageLater(CopyingPage, 0); break;
    case CopyingPage: {
        // The log goes with the copy: into the chosen folder, or the player's folder.
        const QString logFolder = folder ? m_copyDestination
                                         : (m_playerCopy ? m_playerCopy->iTunesLibraryPath() : QString());
        m_statistics = m_services.library.prepareLogsTableAndCopyingStats(logFolder, QDateTime::currentDateTime());
        addPageLater(FinishPage, 0);
        break;
    }
    case FinishPage: break;
    }
}

void QBCopyWizard::back()
{
    switch (m_currentView) {
    case OptionsPlayerPage:
    case OptionsFolderPage: addPageLater(StartPage, 500); break;
    case CopyingPage: addPageLater(targetIsFolder() ? OptionsFolderPage : OptionsPlayerPage, 500); break;
    default: break;
    }
}

// Remembers the present move; if the user stops, goes back or cancels before the time is up, the
// counter differs and no page is skipped.
void QBCopyWizard::performNextAfterDelay(int seconds)
{
    const unsigned move = m_pageMove;
    m_services.dispatcher.after(seconds * 1000, [this, move] {
        if (move == m_pageMove)
            next();
    });
}

void QBCopyWizard::reset()
{
    // Drops a page or a next() still waiting on a timer, which would otherwise pull the wizard off
    // the start page.
    ++m_pageMove;
    m_currentView = StartPage;
    m_shownPage = StartPage;
    Q_EMIT pageChanged();
}

void QBCopyWizard::cancel()
{
    reset();
    hideCopyModalView();
}

// ---- start page ----------------------------------------------------------------------------

bool QBCopyWizard::targetIsFolder() const
{
    // Without a player the folder is the only target, whatever the default says.
    return !m_playerCopy || m_services.defaults.boolForKey(kTarget);
}

void QBCopyWizard::setTargetIsFolder(bool folder)
{
    m_services.defaults.setBool(kTarget, folder);
}

bool QBCopyWizard::scopeIsSelection() const
{
    return m_services.defaults.boolForKey(kScope);
}

void QBCopyWizard::setScopeIsSelection(bool selection)
{
    m_services.defaults.setBool(kScope, selection);
    setWhatToCopyState();
}

void QBCopyWizard::setWhatToCopyState()
{
    // The kind check boxes matter only when the library is copied. With one scope row they stay
    // enabled even if the stored scope is the selection, matching chosenTracks().
    m_enableTableCheckBox = !(m_scopeRows == 2 && scopeIsSelection());
    Q_EMIT startPageChanged();
}

void QBCopyWizard::buttonCellDidChange(int row)
{
    if (row < 0 || row >= static_cast<int>(m_kindRows.size()) || !m_enableTableCheckBox)
        return;
    const bool ticked = m_kindRows[row].status != 0;
    m_services.defaults.setBool(QString::fromLatin1(kKindRows[row].key), !ticked);
    m_kindRows[row].status = ticked ? 0 : 1;
    // The new tick changes what the library would copy, so rows and total are refreshed.
    setRows();
}

// ---- options pages ---------------------------------------------------------------------------

void QBCopyWizard::setCopyDestination(const QString& folder)
{
    // Changes only the current destination; callers that want it remembered write kLastFolder
    // themselves.
    m_copyDestination = folder;
    Q_EMIT destinationChanged();
}

QString QBCopyWizard::lastFolder() const
{
    const QString start = m_services.defaults.stringForKey(kOpenPanelFolder);
    return start.isEmpty() ? m_copyDestination : start;
}

void QBCopyWizard::showSavePanel()
{
    if (!m_panels)
        return;
    m_panels->chooseFolder(lastFolder(), [this](const QString& folder) {
        // A cancelled panel keeps both the destination and the remembered folder.
        if (folder.isEmpty())
            return;
        m_services.defaults.setString(kLastFolder, folder);
        setCopyDestination(folder);
    });
}

void QBCopyWizard::changLocation(const QString& component)
{
    // An empty component keeps the destination, which is then stored again unchanged.
    if (!component.isEmpty())
        setCopyDestination(component);
    if (targetIsFolder())
        m_services.defaults.setString(kLastFolder, m_copyDestination);
}

std::vector<iPodTrackPtr> QBCopyWizard::chosenTracks()
{
    MediaLibraryHandler& library = m_services.library;
    // With the library as the only offer, the library is copied whatever the stored scope says.
    if (!scopeIsSelection() || m_scopeRows == 1)
        return library.tracksToCopy();
    std::vector<iPodTrackPtr> tracks;
    const iPodPlaylistObj* playlist = library.selectedPlaylist();
    if (library.selectionIsPlayList() && playlist)
        tracks = playlist->allSongsInPlaylist;
    else
        tracks = m_selectedTracks;
    // The library is told about the selection too, so its tracks to copy agree with the list
    // returned here.
    library.setTracksToCopy(tracks);
    return tracks;
}

// Clears the last run, fixes target and tracks, schedules the hand-over and moves to the copying
// page. Target and tracks are captured by value, so later changes in the window do not affect this
// run.
void QBCopyWizard::startCopying()
{
    if (m_services.folderCopy.isRunning() || (m_playerCopy && m_playerCopy->copyInProgress()))
        return;
    // A stop flag left from the previous run would make the delayed hand-over below give up.
    m_services.window.setStopCopying(false);
    m_copyText.clear();
    m_total = 0;
    m_done = 0;
    m_duplicates = 0;
    // A run stopped before the hand-over must not finish with the rows of the run before it.
    m_services.logs.setIPodLogsArray({});
    m_services.logs.setNumberOfDuplicates(0);
    const bool folder = targetIsFolder();
    const std::vector<iPodTrackPtr> tracks = chosenTracks();
    m_services.dispatcher.after(1000, [this, folder, tracks] {
        // Stopped or cancelled before the hand-over: nothing starts.
        if (m_currentView != CopyingPage || m_services.window.stopCopying())
            return;
        if (folder)
            m_services.folderCopy.copyTracks(tracks, *this);
        else if (m_playerCopy)
            m_playerCopy->addToCopyingQueue(tracks, *this);
    });
    // Sets m_currentView to CopyingPage long before the timer fires, which is what its check
    // relies on. The page itself is up after at most 500 of the 1000 ms.
    next();
    Q_EMIT progressChanged();
}

// ---- copying page ---------------------------------------------------------------------------------

void QBCopyWizard::stopCopying()
{
    m_services.window.setStopCopying(true);
    if (m_playerCopy)
        m_playerCopy->setCopyInProgress(false);
    // Goes to the finish page with the statistics so far. Outside the copying page a stop only
    // sets the flags.
    if (m_currentView == CopyingPage)
        next();
}

void QBCopyWizard::setTotalTracksToCopy(std::size_t count)
{
    m_total = count;
    m_done = 0;
    m_duplicates = 0;
    Q_EMIT progressChanged();
}

void QBCopyWizard::incrementTracksCopied()
{
    // Extra reports cannot push the bar past its end: with a total of 3, a fourth call leaves 3.
    if (m_done < m_total)
        ++m_done;
    m_duplicates = m_services.logs.numberOfDuplicates();
    Q_EMIT progressChanged();
}

void QBCopyWizard::setCopyText(const QString& text)
{
    m_copyText = text;
    Q_EMIT progressChanged();
}

// ---- finish page -------------------------------------------------------------------------------------

void QBCopyWizard::exportLogs()
{
    if (!m_panels)
        return;
    m_panels->chooseLogFile(m_services.defaults.stringForKey(kOpenPanelFolder),
                            QStringLiteral("Quenbar Media Copy Logs.txt"), [this](const QString& path) {
                                // The empty path is tested first, so a cancelled panel writes
                                // nothing, and a file that could not be saved is not opened.
                                if (path.isEmpty() || !m_services.logs.saveLogToPath(path))
                                    return;
                                m_services.workspace.openFile(path);
                            });
}
