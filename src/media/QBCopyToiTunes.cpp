/*
 * Moves a batch of tracks into the player library as a chain of callbacks rather than a loop.
 * addToCopyingQueue resets the counters and sends a probe, whose answer in dummyTrackAdded repeats
 * the probe, ends the run, or loads the duplicate lists and calls copyTracks. Each call of
 * copyTracks deals with one track and returns; a posted call, a failed preparation or the reply in
 * copyTrackNotification starts the next. m_tracksCopyCount and m_plalistsToCheckCount keep the
 * place between callbacks, and m_trackProcessed carries the tracks the player holds over to
 * copyPlaylists. endRun closes the run on success and failure alike.
 */
#include "QBCopyToiTunes.h"

#include "CopyLogStatus.h"
#include "CopyWizardSteps.h"
#include "MediaLibraryDevice.h"
#include "MediaLibraryHandler.h"
#include "QuenbarScriptServer.h"

#include "playerlibrary/PlayerLibrary.h"
#include "playerlibrary/PlayerLibraryPlaces.h"
#include "scriptrelay/ScriptRelayProtocol.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"

#include "platform/Dispatcher.h"
#include "platform/NotificationBus.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace ScriptRelayProtocol;

namespace {
// These texts are both shown in the log row and passed to CopyLogStatus::image to pick its image,
// so the two must stay in step.
const QString kCopied = QStringLiteral("Copied");
const QString kDuplicate = QStringLiteral("Duplicate");
const QString kErrorStatus = QStringLiteral("Error");
constexpr int kDuplicateSeconds = 10;
} // namespace

QBCopyToiTunes::QBCopyToiTunes(Services services, QObject* parent) : QObject(parent), m_services(std::move(services))
{
    // Replies come back as signals, and each handler starts the next step, so a run waits for as
    // long as a reply is outstanding.
    connect(&m_services.scriptServer, &QuenbarScriptServer::dummyTrackAdded, this, &QBCopyToiTunes::dummyTrackAdded);
    connect(&m_services.scriptServer, &QuenbarScriptServer::copyTrackNotification, this,
            &QBCopyToiTunes::copyTrackNotification);
    connect(&m_services.scriptServer, &QuenbarScriptServer::copyPlaylists, this, [this] { copyPlaylists(); });
}

QString QBCopyToiTunes::iTunesLibraryPath()
{
    // Without a readable configuration the default library file is used; loadListForDuplicates
    // picks its file in the same way, so both look at the same library.
    const auto places = PlayerLibraryPlaces::fromConfiguration(m_services.scriptPath);
    PlayerLibrary library(places ? places->libraryFile : PlayerLibraryPlaces::defaultLibraryFile());
    // A library that does not open gives an empty path, which addToCopyingQueue takes as a reason
    // to turn back. The stored path is later compared with the probe's answer.
    m_libraryLocation = library.open() ? library.musicFolder() : QString();
    return m_libraryLocation;
}

void QBCopyToiTunes::addToCopyingQueue(const std::vector<iPodTrackPtr>& tracks, CopyWizardSteps& wizard)
{
    // The wizard is kept by pointer for the callbacks, so it must outlive the run.
    m_wizard = &wizard;
    const QString folder = iTunesLibraryPath();
    if (folder.isEmpty()) {
        m_services.alerts.showAlertWithDic(
            {{QStringLiteral("title"), QStringLiteral("Player library unavailable")},
             {QStringLiteral("message"),
              QStringLiteral("Quenbar cannot use the player library or make its music folder. "
                             "Please check that your music folder can be written.")}});
        wizard.back();
        return;
    }
    // An unset confirmDiskSpace counts as consent. Both early exits come before any run state or
    // log is touched.
    if (m_services.confirmDiskSpace && !m_services.confirmDiskSpace(folder, tracks)) {
        wizard.back();
        return;
    }
    m_tracksToCopy = tracks;
    m_trackProcessed.clear();
    m_services.logs.setIPodLogsArray({});
    m_services.logs.setNumberOfDuplicates(0);
    wizard.setTotalTracksToCopy(m_tracksToCopy.size());
    wizard.setCopyDestination(folder);
    m_tracksCopyCount = 0;
    m_plalistsToCheckCount = 0;
    m_probeTries = 0;
    // Set before the probe goes out, because dummyTrackAdded drops answers while no run is active.
    m_runActive = true;
    isCopyIntoMediaFolderiTunesPrefChecked();
}

void QBCopyToiTunes::isCopyIntoMediaFolderiTunesPrefChecked()
{
    m_wizard->setCopyText(QStringLiteral("Checking iTunes, please wait..."));
    ++m_probeTries;
    // Raised before the request, so the answer is accepted however soon it arrives.
    m_probing = true;
    m_services.scriptServer.runApplescriptAtPath(m_services.scriptPath, kImportDummyTrack, {m_services.beepPath});
}

void QBCopyToiTunes::dummyTrackAdded(const QVariantMap& userInfo)
{
    // Takes one answer per probe; a second or late one would start copyTracks again beside the
    // running chain.
    if (!m_runActive || !m_probing)
        return;
    m_probing = false;
    const QString answer = userInfo.value(kDummyTrackPath).toString();
    if (answer == kNotReady) {
        // Shown at the first "not ready" only, so the retries do not stack up alerts.
        if (!m_isiTunesAlertShown) {
            m_services.alerts.showAlertWithDic(
                {{QStringLiteral("title"), QStringLiteral("iTunes is busy")},
                 {QStringLiteral("message"),
                  QStringLiteral("iTunes isn't responding. Please make sure the latest version is installed, that "
                                 "iTunes is running and that all its secondary windows are closed.")}});
            m_isiTunesAlertShown = true;
        }
        if (m_probeTries >= kProbeTries || stopped()) {
            endRun(QStringLiteral("Player library unavailable"),
                   QStringLiteral("The player library did not become ready. Nothing was copied."));
            return;
        }
        // The wait doubles with each try: 1000, 2000, 4000, then 8000 ms after tries 1 to 4. A
        // fifth "not ready" ends the run above instead.
        m_services.dispatcher.after(kFirstProbeRetryMs << (m_probeTries - 1), [this] {
            // The run may have ended during the wait, so this is checked again when the timer
            // fires.
            if (m_runActive)
                isCopyIntoMediaFolderiTunesPrefChecked();
        });
        return;
    }
    if (m_isiTunesAlertShown)
        m_services.alerts.hideAlert();
    // A reply without a path reads as an empty string here and ends the run just like a reported
    // error.
    if (userInfo.contains(kError) || answer.isEmpty()) {
        endRun(QStringLiteral("Player library unavailable"),
               QStringLiteral("ScriptRelay could not use the player library: %1")
                   .arg(userInfo.value(kError).toMap().value(kErrorMessage).toString()));
        return;
    }
    const QString expected = m_libraryLocation + QStringLiteral("/Unknown Artist/Unknown Album/Beep.mp3");
    // Only the folder must match exactly. The name need only contain "Beep", so "Beep 1.mp3" in
    // the same folder passes too.
    const QFileInfo answered(answer);
    if (answered.path() != QFileInfo(expected).path() || !answered.fileName().contains(QStringLiteral("Beep"))) {
        // A player that lists files where they lie would need them put in its folder first.
        endRun(QStringLiteral("Player library unavailable"),
               QStringLiteral("The player library is set to list files where they lie. Please let it copy "
                              "added files into the music folder \"%1\" and try again.")
                   .arg(m_libraryLocation));
        return;
    }
    loadListForDuplicates();
    copyTracks();
}

void QBCopyToiTunes::loadListForDuplicates()
{
    m_wizard->setCopyText(QStringLiteral("Loading iTunes Library, please wait..."));
    m_iTunesDupesArray.clear();
    m_persistentIdArray.clear();
    const auto places = PlayerLibraryPlaces::fromConfiguration(m_services.scriptPath);
    PlayerLibrary library(places ? places->libraryFile : PlayerLibraryPlaces::defaultLibraryFile());
    // With the library unreadable both lists stay empty and the run goes on; no track is then
    // skipped for matching an existing entry.
    if (!library.open())
        return;
    for (const PlayerLibraryTrack& entry : library.tracks()) {
        // A snapshot from the start of the run: tracks added later are not appended here, but
        // their ids do join m_persistentIdArray.
        m_iTunesDupesArray.emplace_back(entry.title, entry.artist, entry.location, entry.duration);
        m_persistentIdArray.insert(entry.persistentId);
    }
}

std::optional<QBiTunesDuplicateTrack> QBCopyToiTunes::isTrackDuplicate(const iPodTrackObj& track) const
{
    for (const QBiTunesDuplicateTrack& entry : m_iTunesDupesArray) {
        // The length limit is inclusive: for a track of 200 seconds, an entry of 210 matches and
        // one of 211 does not.
        if (entry.title == track.title && entry.artist == track.artist &&
            std::abs(entry.getDuration() - track.duration) <= kDuplicateSeconds)
            return entry;
    }
    return std::nullopt;
}

std::pair<QVariantList, QVariantList> QBCopyToiTunes::propertiesOf(const iPodTrackObj& track) const
{
    // Pairs a property with the preference that allows it. A property missing from this table is
    // sent regardless of the preferences.
    const std::pair<const char*, const char*> options[] = {
        {"rating", "importRatings"},
        {"playcount", "importPlaycounts"},
        {"skipcount", "importSkips"},
        {"dateLastPlayed", "importLastPlayed"},
    };
    QVariantList names;
    QVariantList values;
    for (const auto& [name, value] : track.iTunes_Script_Keys) {
        const auto option = std::find_if(std::begin(options), std::end(options),
                                         [&key = name](const auto& o) { return key == QLatin1String(o.first); });
        if (option != std::end(options) && !m_services.defaults.boolForKey(QString::fromLatin1(option->second)))
            continue;
        // Names and values are parallel lists, so the two appends must stay together.
        names.append(name);
        values.append(value);
    }
    // The player cannot read a file's length; it keeps the one we know.
    names.append(QStringLiteral("duration"));
    values.append(track.duration);
    return {names, values};
}

bool QBCopyToiTunes::stopped() const
{
    // Polled between tracks and between probe tries; a track already being prepared or sent is
    // finished first.
    return m_services.window.stopCopying();
}

void QBCopyToiTunes::copyTracks()
{
    // A stop takes the same way out as the end of the list, so tracks handled before it still go
    // into their playlists.
    if (m_tracksCopyCount >= m_tracksToCopy.size() || stopped()) {
        m_copyInProgress = false;
        if (m_services.defaults.boolForKey(QStringLiteral("importPlaylists"))) {
            m_wizard->setCopyText(QStringLiteral("Creating playlists in iTunes, please wait..."));
            copyPlaylists();
        } else {
            endRun();
        }
        return;
    }
    m_copyInProgress = true;
    const iPodTrackPtr track = m_tracksToCopy.at(m_tracksCopyCount);
    // Advanced before the track is handled, so the track in flight is at the count minus one: for
    // the first track the count is 1 and the reply reads index 0.
    ++m_tracksCopyCount;
    // A track sent earlier in this run is only a duplicate of itself (the same track listed twice).
    const bool sentBefore = std::find(m_trackProcessed.begin(), m_trackProcessed.end(), track) !=
                            m_trackProcessed.end();
    if (sentBefore || isTrackDuplicate(*track)) {
        // Duplicates are recorded as well, since the player has them and the playlists should
        // include them.
        m_trackProcessed.push_back(track);
        trackDone(track, kDuplicate, QStringLiteral("This media already exists in iTunes and has been skipped."));
        // Posted rather than called directly, so a long row of duplicates does not nest one call
        // deeper per track.
        m_services.dispatcher.post([this] { copyTracks(); });
        return;
    }
    m_wizard->setCopyText(QStringLiteral("Copying \"%1\" ...").arg(track->title));
    // Read here on the main thread, so the worker uses its own copy of the pointer and leaves
    // m_device alone.
    MediaLibraryDevice* device = m_services.library.isIos() ? m_device : nullptr;
    const bool classic = !m_services.library.isIos();
    MediaLibraryHandler& library = m_services.library;
    m_services.workers.start("copy to player", [this, track, device, classic, &library] {
        QString file;
        QString error;
        const QString temporary = library.temporaryFolder();
        const QString missing =
            QStringLiteral("File doesn't exist on the device. Source path: \"%1\"").arg(track->path);
        // A classic iPod is a mounted volume, so its file is handed over where it lies, without a
        // temporary copy.
        if (classic) {
            if (QFileInfo(track->path).isFile())
                file = track->path;
            else
                error = missing;
        } else if (!device || !device->fileExists(track->path)) {
            // A missing device is reported in the same words as a missing file.
            error = missing;
        } else if (!library.mediaCopyingCheckisEnoughDiskSpace(temporary, {track})) {
            // Asks for room for this one track only, as each temporary copy is removed before the
            // next track starts.
            error = QStringLiteral("There is not enough free space in the temporary folder \"%1\" for a copy of "
                                   "this track.")
                        .arg(temporary);
        } else {
            // "Info" holds the path of the copy on success and the error text otherwise.
            const QVariantMap copied = device->copyTrackToTempFolder(track);
            if (copied.value(QStringLiteral("Success")).toBool())
                file = copied.value(QStringLiteral("Info")).toString();
            else
                error = copied.value(QStringLiteral("Info")).toString();
        }
        // Back to the main thread, where all members are changed; the worker only hands over its
        // local results.
        m_services.dispatcher.post([this, track, file, error, ownCopy = !classic] {
            // Only a copy made here may be remembered. removeTemporaryCopy deletes the whole
            // folder around it, which for a classic iPod would be the folder of the original
            // music.
            if (ownCopy)
                m_temporaryCopy = file;
            sendPreparedTrack(track, file, error);
        });
    });
}

void QBCopyToiTunes::sendPreparedTrack(const iPodTrackPtr& track, const QString& file, const QString& error)
{
    // No request is sent for a failed track, so no reply will come and the next track must be
    // started here. The track stays out of m_trackProcessed and so out of the playlists.
    if (file.isEmpty()) {
        trackDone(track, kErrorStatus, error);
        copyTracks();
        return;
    }
    const auto [names, values] = propertiesOf(*track);
    m_services.scriptServer.runApplescriptAtPath(m_services.scriptPath, kAddTrack,
                                                 {QString(), file, names, values, true});
}

void QBCopyToiTunes::copyTrackNotification(const QVariantMap& userInfo)
{
    // The count is unsigned, so subtracting one from zero below would give a huge index.
    if (!m_runActive || m_tracksCopyCount == 0)
        return;
    // ScriptRelay has copied the file into the player's folder, or given up on it.
    removeTemporaryCopy();
    const iPodTrackPtr track = m_tracksToCopy.at(m_tracksCopyCount - 1);
    const QString id = userInfo.value(kPersistentId).toString();
    // Checked before the error, so a reply naming a known id is logged as a duplicate even if it
    // also carries an error.
    if (!id.isEmpty() && m_persistentIdArray.contains(id)) {
        m_trackProcessed.push_back(track);
        trackDone(track, kDuplicate, QStringLiteral("This media already exists in iTunes and has been skipped"));
    } else if (userInfo.contains(kError)) {
        trackDone(track, kErrorStatus, userInfo.value(kError).toMap().value(kErrorMessage).toString());
    } else if (id.isEmpty()) {
        trackDone(track, kErrorStatus,
                  QStringLiteral("ScriptRelay could not read the player library's configuration."));
    } else {
        trackDone(track, kCopied, QString());
        m_trackProcessed.push_back(track);
        // From now on the id counts as present: if a later track of this run is answered with the
        // same id, it is logged as a duplicate.
        m_persistentIdArray.insert(id);
    }
    copyTracks();
}

// Sends at most one playlist per call. The script server's copyPlaylists signal calls it again,
// and the advanced index lets it carry on with the next playlist.
void QBCopyToiTunes::copyPlaylists()
{
    if (!m_runActive)
        return;
    const auto& playlists = m_services.library.library().playlists;
    while (m_plalistsToCheckCount < playlists.size()) {
        const auto& playlist = playlists.at(m_plalistsToCheckCount++);
        QVariantList titles;
        QVariantList artists;
        for (const iPodTrackPtr& song : playlist->allSongsInPlaylist) {
            if (std::find(m_trackProcessed.begin(), m_trackProcessed.end(), song) == m_trackProcessed.end())
                continue;
            // Title and artist at the same index describe one song, in the order of the playlist.
            titles.append(song->title);
            artists.append(song->artist);
        }
        // A playlist with none of the handled tracks is passed over without a request, so the loop
        // goes straight to the next one.
        if (titles.isEmpty())
            continue;
        m_services.scriptServer.runApplescriptAtPath(m_services.scriptPath, kAddToPlaylist,
                                                     {playlist->playlistName, titles, artists});
        return;
    }
    endRun();
}

void QBCopyToiTunes::trackDone(const iPodTrackPtr& track, const QString& status, const QString& details)
{
    m_services.logs.insertiPodLogWithTrack(track, CopyLogStatus::image(status), status, details);
    // Each outcome of a track must pass through here once, or the wizard's count would drift from
    // the total set in addToCopyingQueue.
    m_wizard->incrementTracksCopied();
}

void QBCopyToiTunes::removeTemporaryCopy()
{
    if (m_temporaryCopy.isEmpty())
        return;
    // The copy sits alone in a folder made for it.
    QDir(QFileInfo(m_temporaryCopy).path()).removeRecursively();
    // Cleared so that a second call, such as the one in endRun after the last track, does nothing.
    m_temporaryCopy.clear();
}

void QBCopyToiTunes::endRun(const QString& alertTitle, const QString& alertMessage)
{
    removeTemporaryCopy();
    if (!alertTitle.isEmpty())
        m_services.alerts.showAlertWithDic(
            {{QStringLiteral("title"), alertTitle}, {QStringLiteral("message"), alertMessage}});
    // Lowered before the relay is told to quit, so that replies still on their way are ignored by
    // the handlers.
    m_runActive = false;
    m_copyInProgress = false;
    m_wizard->next();
    m_services.scriptServer.postQuit();
}
