/*
 * Copies tracks from the library into a folder the user picked, or one at a time into the media
 * player's media folder. A folder run starts in copyTracks, which checks disk space and hands save
 * to a worker; save builds each target path, settles name clashes and passes the file to
 * copyIntoFolder, which makes the folders and calls copyFile. The media player route builds its
 * own path, numbers a taken name instead of asking, and joins the same chain at copyIntoFolder.
 * Both routes share the clash and status members, so one object serves one copy at a time.
 */
#include "QBCopyToFolder.h"

#include "CopyLogStatus.h"
#include "CopyWizardSteps.h"
#include "DestinationFolders.h"
#include "MediaLibraryDevice.h"
#include "MediaLibraryHandler.h"
#include "WizardProgress.h"
#include "ipoddb/iPodMediaKind.h"

#include "SRVDToolKit/LocalizationManager.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"
#include "platform/Exception.h"
#include "platform/ExportFileNames.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString kUntitled = QStringLiteral("Untitled track");
const QString kSkippedForiTunes = QStringLiteral("This media already exists in iTunes and has been skipped");
// Room for " 12345" of a numbered copy.
constexpr int kNumberBytes = 6;

// Decodes the text as UTF-8, so a message with a non-ASCII path in it survives the trip through
// const char*.
QString tr(const char* text)
{
    return SRVD::LocalizationManager::sharedInstance().localizedStringForClass(&QBCopyToFolder::staticMetaObject,
                                                                               QString::fromUtf8(text));
}

// An empty extension adds no dot, so a file without a suffix keeps its bare name.
QString withExtension(const QString& base, const QString& extension)
{
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

} // namespace

QBCopyToFolder::QBCopyToFolder(Services services) : m_services(std::move(services)) {}

// ---- names ----------------------------------------------------------------------

QString QBCopyToFolder::cleanUpString(const QString& text)
{
    // Slashes go so that a name stays one path component: "AC/DC" becomes "AC:DC" instead of two
    // folder levels. Dots go so that the only dot before a suffix is the one added later: "Vol. 1"
    // becomes "Vol_ 1".
    QString clean = text;
    clean.replace(QLatin1Char('/'), QLatin1Char(':'));
    clean.replace(QLatin1Char('.'), QLatin1Char('_'));
    return clean;
}

// The reserve is the number of bytes the caller will still append, so that the finished name has
// room for them. An empty name becomes the untitled text.
QString QBCopyToFolder::safeName(const QString& name, int reserveBytes)
{
    return name.isEmpty() ? kUntitled : ExportFileNames::safeFileName(name, reserveBytes);
}

// Disc 1, track 3, "Intro" gives "1-03 Intro"; without a disc number it gives "03 Intro", and
// without a track number just "Intro", even if the disc is known. Only single digits are padded,
// so 12 stays "12". An untitled track gets no number at all.
QString QBCopyToFolder::trackFileName(const iPodTrackObj& track)
{
    if (track.title.isEmpty())
        return kUntitled;
    const QString number = track.trackNumber > 0 ? QString::number(track.trackNumber) : QString();
    QString name;
    if (number.isEmpty()) {
        name = track.title;
    } else {
        const QString padded = number.size() == 1 ? QStringLiteral("0") + number : number;
        // The padded number and the title go in with one arg call: a title that itself holds "%1"
        // or "%2" is then not taken for a placeholder.
        name = track.discNumber > 0 ? QStringLiteral("%1-%2 %3").arg(track.discNumber).arg(padded, track.title)
                                    : QStringLiteral("%1 %2").arg(padded, track.title);
    }
    return cleanUpString(name);
}

QString QBCopyToFolder::targetFileName(const iPodTrackObj& track)
{
    const QString suffix = QFileInfo(track.path).suffix();
    // An empty suffix would come back from safeName as the untitled text, which is why the lines
    // below test the suffix itself and not this value.
    const QString extension = safeName(suffix);
    // For a source ending in ".m4a" this is 6 + 3 + 1 = 10 bytes: the room for a copy number, the
    // extension and its dot. Counting UTF-8 bytes, not characters, matters for suffixes outside
    // ASCII. With the number's room held back here, numberedPath can lengthen the name later.
    const int reserve = kNumberBytes + (suffix.isEmpty() ? 0 : extension.toUtf8().size() + 1);
    return withExtension(safeName(trackFileName(track), reserve), suffix.isEmpty() ? QString() : extension);
}

// Tries "Song 1.mp3", "Song 2.mp3" and so on beside a taken "Song.mp3" until one is free. The name
// is only found free, not reserved, so the copy that follows must still refuse to replace a file.
QString QBCopyToFolder::numberedPath(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    // The complete base name runs up to the last dot, so only the real suffix is split off and the
    // number lands before it.
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    for (int i = 1;; ++i) {
        const QString candidate = withExtension(QStringLiteral("%1 %2").arg(base).arg(i), info.suffix());
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString QBCopyToFolder::addTypeToPathForiTunesForTrack(const iPodTrackObj& track)
{
    // Kinds are matched by exact value; one that equals none of the cases goes to "Other". Music
    // videos share the folder of movies.
    switch (track.mediaKind) {
    case iPodMediaKindMusic: return QStringLiteral("Music");
    case iPodMediaKindMusicVideo:
    case iPodMediaKindMovie: return QStringLiteral("Movies");
    case iPodMediaKindTVShow: return QStringLiteral("TV Shows");
    case iPodMediaKindRingtone: return QStringLiteral("Ringtones");
    case iPodMediaKindVoiceMemo: return QStringLiteral("Voice Memos");
    case iPodMediaKindPodcast: return QStringLiteral("Podcasts");
    case iPodMediaKindAudiobook: return QStringLiteral("Audiobooks");
    case iPodMediaKindiTunesU: return QStringLiteral("iTunes U");
    default: return QStringLiteral("Other");
    }
}

// ---- a folder copy ----------------------------------------------------------------

bool QBCopyToFolder::confirmDiskSpace(const QString& path, const std::vector<iPodTrackPtr>& tracks)
{
    if (m_services.library.mediaCopyingCheckisEnoughDiskSpace(path, tracks))
        return true;
    platform::AlertRequest warning;
    warning.style = platform::AlertRequest::Style::Warning;
    warning.messageText = QStringLiteral("Disk Space Warning");
    warning.informativeText = QStringLiteral("It seems you that you don't have enough free disk space to copy the "
                                             "chosen media. Would you like to continue ?");
    warning.buttons = {QStringLiteral("Stop"), QStringLiteral("Continue")};
    // The result is an index into the buttons above: 1 is "Continue". Changing their order changes
    // what this test means.
    return m_services.alerts.runModal(warning).button == 1;
}

void QBCopyToFolder::copyTracks(const std::vector<iPodTrackPtr>& tracks, CopyWizardSteps& wizard)
{
    if (m_running)
        return;
    const QString destination = wizard.copyDestination();
    if (!confirmDiskSpace(destination, tracks)) {
        wizard.back();
        return;
    }
    // The log is emptied only after the disk space question, so stopping there keeps the rows of
    // the previous run.
    m_services.logs.setIPodLogsArray({});
    m_services.logs.setNumberOfDuplicates(0);
    wizard.setTotalTracksToCopy(tracks.size());
    // Set before the worker starts: set afterwards, it could overwrite the false that a very short
    // run had already stored, and every later copy would be refused. If the start throws, no run
    // will clear the flag, so the handler does.
    m_running = true;
    try {
        // The worker gets its own copies of the tracks and the destination, but only a pointer to
        // the wizard, which must outlive the run.
        m_services.workers.start("copy to folder",
                                 [this, tracks, destination, w = &wizard] { save(tracks, destination, w); });
    } catch (...) {
        m_running = false;
        throw;
    }
}

void QBCopyToFolder::save(std::vector<iPodTrackPtr> tracks, QString destination, CopyWizardSteps* wizard)
{
    platform::Dispatcher& dispatcher = m_services.dispatcher;
    try {
        const bool byArtist = m_services.defaults.boolForKey(QStringLiteral("copyToFolderOrganizeIntoArtist"));
        const bool byAlbum = m_services.defaults.boolForKey(QStringLiteral("copyToFolderOrganizeIntoAlbum"));
        // Clash answers last for one run: each run begins by asking again, whatever was ticked
        // before.
        m_askDuplicateHandlingAgain = true;
        m_saveStatus = RunStarted;
        m_copyDuplicates = Ask;
        // The tracks of a run go into a few album folders, each looked up once.
        DestinationFolders opened;
        WizardProgress progress(dispatcher, *wizard);
        for (const iPodTrackPtr& track : tracks) {
            // Without "Apply to all" an answer holds for one track only, so it is forgotten here.
            // Once the box is ticked the flag is false and the stored Skip or Replace serves the
            // remaining tracks.
            if (m_askDuplicateHandlingAgain)
                m_copyDuplicates = Ask;
            // The stop flag is read between tracks, so a file already being copied is not cut
            // short by this test.
            if (m_services.window.stopCopying())
                break;
            progress.showText(QStringLiteral("Processing \"%1\"").arg(track->title));
            m_saveStatus = ItemInProgress;
            QString folder = destination;
            // With both options on, the target is destination/artist/album/name. Artist and album
            // lose their slashes first, so each adds exactly one level.
            if (byArtist)
                folder += QLatin1Char('/') + safeName(track->artist.isEmpty() ? QStringLiteral("Unknown Artist")
                                                                              : cleanUpString(track->artist));
            if (byAlbum)
                folder += QLatin1Char('/') + safeName(track->album.isEmpty() ? QStringLiteral("Unknown Album")
                                                                             : cleanUpString(track->album));
            const QString name = targetFileName(*track);
            QString target = folder + QLatin1Char('/') + name;
            bool replace = false;
            // A folder that cannot be opened, such as one not made yet, counts as having no clash;
            // copyIntoFolder deals with it.
            const bool taken = opened.open(folder) && opened.contains(folder, name);
            const Clash clash = taken ? resolveClash(target, replace) : Clash::Copy;
            // The folder may have changed while the user was asked: it is looked up again.
            if (taken)
                opened.close(folder);
            // Cancel ends the whole run, not just this track, and moves the wizard on at once. The
            // remaining tracks get no log row.
            if (clash == Clash::Cancel) {
                dispatcher.post([wizard] { wizard->next(); });
                m_running = false;
                return;
            }
            if (clash == Clash::Skip) {
                log(track, "Duplicate");
            } else if (copyIntoFolder(track, target, replace, opened)) {
                log(track, "Copied");
                m_lastCopiedPath = target;
                m_saveStatus = ItemCopied;
            } else {
                m_saveStatus = ItemFailed;
            }
            // Skipped and failed tracks count too, so the progress follows tracks handled, not
            // files written.
            progress.countTrack();
        }
        if (!m_services.window.stopCopying()) {
            if (m_services.postRelayQuit)
                m_services.postRelayQuit();
            dispatcher.post([wizard] { wizard->performNextAfterDelay(1); });
        }
    } catch (...) {
        // Only an exception ends the run here; a file that merely fails to copy returns false
        // above and the loop goes on. The wizard and window are touched through the dispatcher
        // because this code runs on a worker.
        const QString message = QString::fromStdString(
            platform::Exception::fromCurrent(std::current_exception()).handlerText());
        m_services.alertManager.postAlertWithDic(
            {{QStringLiteral("title"), QStringLiteral("Copying File Error")}, {QStringLiteral("message"), message}});
        MainWindowServices& window = m_services.window;
        dispatcher.post([&window, wizard] {
            window.hideLoadingOnMainThread();
            wizard->next();
        });
    }
    m_running = false;
}

// Returns false only after an "Error" row has been logged, here or in copyFile, so callers log
// nothing but success.
bool QBCopyToFolder::copyIntoFolder(const iPodTrackPtr& track, const QString& destination, bool replace,
                                    DestinationFolders& opened)
{
    // The folders are made for the file alone: a track that cannot be copied leaves none behind.
    const QString folder = QFileInfo(destination).path();
    QStringList missing;
    if (!opened.isOpen(folder)) {
        // Climbs to the nearest existing ancestor. With /d present and /d/A/B wanted, the list
        // becomes /d/A, /d/A/B: parents first, as mkdir makes one level at a time.
        for (QString level = folder; !QFileInfo::exists(level); level = QFileInfo(level).path())
            missing.prepend(level);
    }
    QStringList made;
    const auto removeMade = [&made] {
        for (const QString& level : made) {
            // The list runs from the innermost level outwards, since rmdir removes only empty
            // folders. The first refusal ends the loop, as the parents then cannot be empty
            // either.
            if (!QDir().rmdir(level))
                break;
        }
    };
    for (const QString& level : missing) {
        // A failed mkdir is accepted if the folder is there anyway, for instance because something
        // else made it after the check above.
        if (!QDir().mkdir(level) && !QFileInfo(level).isDir()) {
            log(track, "Error", QStringLiteral("Couldn't create folder at path \"%1\"").arg(level));
            removeMade();
            return false;
        }
        made.prepend(level);
    }
    if (copyFile(track, destination, replace, opened))
        return true;
    // Looked up again by the next track: the folder may be gone now.
    opened.close(folder);
    removeMade();
    return false;
}

QBCopyToFolder::Clash QBCopyToFolder::resolveClash(QString& destination, bool& replace)
{
    // The question appears only while no answer is stored. A caller that sets m_copyDuplicates
    // beforehand, as copyTrackForiTunes does with NumberedCopy, gets its policy applied without a
    // dialog.
    if (m_copyDuplicates == Ask && m_askDuplicateHandlingAgain) {
        platform::AlertRequest question;
        question.style = platform::AlertRequest::Style::Warning;
        question.messageText = tr("Confirm File Replace");
        question.informativeText = tr(
            QStringLiteral("A file with the same name \"%1\" already exists. Would you like to replace it ?")
                .arg(destination)
                .toUtf8()
                .constData());
        question.checkboxTitle = QStringLiteral("Apply to all");
        question.buttons = {tr("Cancel"), tr("NO"), tr("YES")};
        platform::AlertPresenter& alerts = m_services.alerts;
        // The worker waits here for the answer, which is why the lambda may capture locals by
        // reference.
        const platform::AlertResponse answer = m_services.dispatcher.call([&] { return alerts.runModal(question); });
        if (answer.button == 0)
            return Clash::Cancel;
        // Button 1 is "NO" and skips the track; "YES" replaces the file. Cancel has already
        // returned, leaving the stored policy untouched.
        m_copyDuplicates = answer.button == 1 ? Skip : Replace;
        if (answer.checkboxChecked)
            m_askDuplicateHandlingAgain = false;
    }
    switch (m_copyDuplicates) {
    case Replace: replace = true; return Clash::Copy;
    // The caller's path is changed in place, so it must copy to, and log or remember, the path as
    // it stands after this call.
    case NumberedCopy: destination = numberedPath(destination); return Clash::Copy;
    default: return Clash::Skip;
    }
}

bool QBCopyToFolder::copyFile(const iPodTrackPtr& track, const QString& destination, bool replace)
{
    // A lone copy gets folder handles of its own; a run passes a shared set instead to save
    // repeated lookups.
    DestinationFolders opened;
    return copyFile(track, destination, replace, opened);
}

bool QBCopyToFolder::copyFile(const iPodTrackPtr& track, const QString& destination, bool replace,
                              DestinationFolders& opened)
{
    const QString source = track->path;
    const QString missing = QStringLiteral("File doesn't exist on the device. Source path: \"%1\"").arg(source);
    const QString failed = QStringLiteral("Quenbar cannot copy this file from the device. Source path: \"%1\" - "
                                          "Dest path: \"%2\"")
                               .arg(source, destination);
    const bool isIos = m_services.library.isIos();
    // A device that is gone is reported like a missing file. For a mounted iPod only an empty path
    // is caught here; a missing source shows up as SourceMissing from the copy itself.
    if (source.isEmpty() || (isIos && (!m_device || !m_device->fileExists(source)))) {
        log(track, "Error", missing);
        return false;
    }
    // Either way the file takes its name only once complete; a file that
    // appeared under a name found free is kept, and the item fails.
    if (isIos) {
        // The device model writes its own row, with the device's reason, when its copy fails.
        if (m_device->simpleCopyIphoneFile(track, destination, replace))
            return true;
        log(track, "Error", failed);
        return false;
    }
    const QFileInfo target(destination);
    // A folder already open is reused. One that cannot be opened counts as a failed copy, without
    // trying to write.
    const bool held = opened.isOpen(target.path()) || opened.open(target.path());
    switch (held ? opened.copyFile(source, target.path(), target.fileName(), replace)
                 : DestinationFolders::Result::Failed) {
    case DestinationFolders::Result::Copied: return true;
    case DestinationFolders::Result::SourceMissing: log(track, "Error", missing); return false;
    case DestinationFolders::Result::Failed: break;
    }
    log(track, "Error", failed);
    return false;
}

void QBCopyToFolder::log(const iPodTrackPtr& track, const char* status, const QString& details)
{
    const QString text = QString::fromLatin1(status);
    // The row's image is looked up from the status text, so the text is a key as well as a label.
    m_services.logs.insertiPodLogWithTrack(track, CopyLogStatus::image(text), text, details);
}

// ---- into the media player's folder ------------------------------------------------

void QBCopyToFolder::copyTrackForiTunes(const iPodTrackPtr& track, const QString& mediaFolder,
                                        const std::optional<Duplicate>& duplicate)
{
    // The outcome is left in members, not returned, so what the previous track left is reset
    // first. After a skip or a failure the last copied path stays empty.
    m_hasBeenSkippedForiTunes = false;
    m_saveStatus = ItemInProgress;
    m_lastCopiedPath.clear();
    // Being known as a duplicate is not enough: the known file must still exist. If it is gone,
    // the track is copied again.
    if (duplicate && !duplicate->path.isEmpty() && QFileInfo::exists(duplicate->path)) {
        m_copyDuplicates = Skip;
        log(track, "Duplicate", kSkippedForiTunes);
        m_hasBeenSkippedForiTunes = true;
        return;
    }
    const QString artist = track->artist.isEmpty() ? QStringLiteral("Unknown Artist") : cleanUpString(track->artist);
    const QString album = track->album.isEmpty() ? QStringLiteral("Unknown Album") : cleanUpString(track->album);
    const QString folder = mediaFolder + QLatin1Char('/') + addTypeToPathForiTunesForTrack(*track) + QLatin1Char('/') +
                           safeName(artist) + QLatin1Char('/') + safeName(album);
    iPodTrackObj named = *track;
    // The duplicate's title shapes the file name only; the copy and the log still use the original
    // track.
    if (duplicate)
        named.title = duplicate->title;
    QString target = folder + QLatin1Char('/') + targetFileName(named);
    // A name taken by another file of the player's folder gets a number: nothing there is replaced.
    m_copyDuplicates = NumberedCopy;
    bool replace = false;
    // With the policy set above, this only moves the target to a free numbered name, such as "03
    // Intro 1.m4a".
    if (QFileInfo::exists(target))
        resolveClash(target, replace);
    DestinationFolders opened;
    if (!copyIntoFolder(track, target, false, opened)) {
        m_saveStatus = ItemFailed;
        return;
    }
    log(track, "Copied");
    m_lastCopiedPath = target;
    m_saveStatus = ItemCopied;
}

QString QBCopyToFolder::lastCopiedPath() const
{
    // During a folder run a skipped or failed track leaves the earlier path in place, so this need
    // not belong to the latest track.
    return m_lastCopiedPath;
}
