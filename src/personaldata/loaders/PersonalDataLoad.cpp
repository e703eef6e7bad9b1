/*
 * Carries one personal-data load through its stages by calling the host in a fixed order: begin,
 * settle the backup password, read, build the objects, then the one ending that fits. run() drives
 * the stages, and extract() repeats the read until it succeeds or nothing is left to try. The two
 * share the optional members: a password waits there until a read proves it, and a backup date or
 * disk-full text noted during the read later picks the ending. run() does not clear them, so each
 * load needs an object of its own. The kinds defined here supply the texts and rules in which the
 * loads differ.
 */
#include "PersonalDataLoad.h"

#include <cstdio>

const char* const PersonalDataLoad::kFirstPrompt =
    "Quenbar now requires access to your device backup, please enter the password you have set in iTunes for backup "
    "encryption :";
// extract() shows this whenever a read ends with kEncryptedBackupError. After a stored or
// remembered password was refused, it is the first prompt the user sees.
const char* const PersonalDataLoad::kWrongPasswordPrompt =
    "Wrong Password! \nQuenbar now requires access to your device backup, please enter the password you have set in "
    "iTunes for backup encryption :";

const char* const PersonalDataLoad::kDeviceLeftTitle = "Device Disconnected";
const char* const PersonalDataLoad::kDiskFullTitle = "Disk Full";

namespace {
// Has no full stop, because the texts built from it go on either with a new sentence or with ",
// and ...".
const char* const kDeviceLeftDuringBackup = "The device was disconnected during the backup";
// Starts with a space, because it is appended straight after a full stop.
const char* const kConnectAgain = " Connect the device again to make a new backup.";
} // namespace

// The values are matched to the struct's members by position alone. The four flags at the end are
// fromBackup, emptyAlwaysAlerted, retriesWhileModal and loadedWhenEmpty; two of them swapped would
// still compile.
const PersonalDataKind PersonalDataKind::messages = {"loadSmsDatabase",
                                                     "smsDb",
                                                     "Messages",
                                                     "This device contains no text messages.",
                                                     "Quenbar cannot access messages",
                                                     "Loading Messages Error",
                                                     "Messages",
                                                     true,
                                                     false,
                                                     false,
                                                     true};
const PersonalDataKind PersonalDataKind::callHistory = {"loadCallHistoryDatabase",
                                                        "callHistoryDb",
                                                        "Call History",
                                                        "This device contains no call history.",
                                                        "Quenbar cannot access call history",
                                                        "Loading Call History Error",
                                                        "Call History",
                                                        true,
                                                        false,
                                                        false,
                                                        true};
// The one kind with loadedWhenEmpty off: with 0 records its load ends in finishLoad(false), where
// the other kinds pass true.
const PersonalDataKind PersonalDataKind::contacts = {"loadAddressBookDatabase",
                                                     "addressBookDb",
                                                     "Contacts",
                                                     "This device contains no Contacts.",
                                                     "Quenbar cannot access Contacts",
                                                     "Loading Address Book Error",
                                                     "Contacts",
                                                     true,
                                                     true,
                                                     true,
                                                     false};
const PersonalDataKind PersonalDataKind::notes = {"loadNotesDatabase",
                                                  "notesDb",
                                                  "Notes",
                                                  "This device contains no Notes.",
                                                  "Quenbar cannot access Notes",
                                                  "Loading Notes Error",
                                                  "Notes",
                                                  true,
                                                  false,
                                                  false,
                                                  true};
const PersonalDataKind PersonalDataKind::voiceMail = {"loadVoiceMailDatabase",
                                                      "voiceMailDb",
                                                      "Voicemail",
                                                      "This device contains no Voicemail.",
                                                      "Quenbar cannot access Voicemail",
                                                      "Loading Voice Mail Error",
                                                      "Voicemail",
                                                      true,
                                                      true,
                                                      true,
                                                      true};
// ageKind can be null here because run() puts it into a text only after extract() has noted an
// earlier backup, which it does only for kinds with fromBackup set. A kind read from the backup
// needs a real string.
const PersonalDataKind PersonalDataKind::voiceMemos = {"loadVoiceMemoDatabase",
                                                       "voiceMemoDb",
                                                       "Voice Memos",
                                                       "This device contains no voice memos.",
                                                       "Quenbar cannot access voice memos",
                                                       "Loading Voice Memo Error",
                                                       nullptr,
                                                       false,
                                                       false,
                                                       false,
                                                       true};

// Both arguments are kept as references, so the kind and the host must outlive the load.
PersonalDataLoad::PersonalDataLoad(const PersonalDataKind& kind, PersonalDataLoadHost& host)
    : m_kind(kind), m_host(host)
{
}

void PersonalDataLoad::run()
{
    // beginLoad() is inside the try as well: it detaches the tables, and an exception in any later
    // stage must still reach abandonLoad(), which attaches them again.
    try {
        m_host.beginLoad();
        if (m_kind.fromBackup && m_host.isBackupEncrypted()) {
            const std::string account = m_host.deviceSerial();
            // The password remembered in memory is asked for first; the keychain is consulted only
            // when there is none.
            std::optional<std::string> known = m_host.passwordThatWorked(account);
            if (!known)
                known = m_host.storedPassword(account);
            // An empty known password counts as none and leads to the prompt.
            if (known && !known->empty())
                useBackupPassword(*known);
            else if (!askForPassword(kFirstPrompt))
                return m_host.abandonLoad();
        }
        // When extract() returns false it has already called the host's ending for that case, so a
        // second ending must not follow here.
        if (!extract(m_host.refreshRequested()))
            return;
        const std::size_t count = m_host.recordCount();
        if (count == 0) {
            // With another modal window up a second alert would only be in the way.
            if (m_kind.emptyAlwaysAlerted || !m_host.isModalWindowUp())
                m_host.postAlert(m_kind.emptyTitle, m_kind.emptyMessage);
        } else {
            m_host.buildRecords();
        }
        // The order of these tests matters. A disk-full load has m_lastBackupDate set too, so it
        // is tested first; if the device has left by now as well, the departure ending is taken
        // instead. A departure without a date means that the first backup read was complete, so no
        // text is needed.
        if (m_diskFullText && !m_host.deviceLeft())
            m_host.finishWithEarlierBackup(kDiskFullTitle, *m_diskFullText + " Quenbar shows the " + m_kind.ageKind +
                                                               " of its last complete backup, made on " +
                                                               *m_lastBackupDate + ".");
        else if (m_lastBackupDate)
            m_host.finishAfterDeparture(true, kDeviceLeftTitle,
                                        std::string(kDeviceLeftDuringBackup) + ". Quenbar shows the " + m_kind.ageKind +
                                            " of its last complete backup, made on " + *m_lastBackupDate + "." +
                                            kConnectAgain);
        else if (m_host.deviceLeft())
            m_host.finishAfterDeparture(true, std::string(), std::string()); // read whole before it left
        else
            m_host.finishLoad(count > 0 || m_kind.loadedWhenEmpty);
    } catch (...) {
        // Reported first, then ended: the load still gives the window back after an exception.
        m_host.reportException(std::current_exception());
        m_host.abandonLoad();
    }
}

bool PersonalDataLoad::extract(bool refresh)
{
    // Counts over the whole call and is not reset by a password prompt or a change of backup. With
    // a limit of 10, a window that stays up allows 10 pauses and so 11 failed reads before the
    // alert.
    int modalRetries = 0;
    for (;;) {
        const PersonalDataLoadHost::ReadResult result = m_host.read(refresh);
        if (result.succeeded) {
            // Empty when this load handed no password to the reader, as with an unencrypted
            // backup; there is nothing to remember then.
            if (m_passwordInUse)
                m_host.rememberPasswordThatWorked(m_host.deviceSerial(), *m_passwordInUse);
            if (m_passwordToStore)
                m_host.storePassword(m_host.deviceSerial(), *m_passwordToStore);
            return true;
        }
        // Tested before the departure and the disk, so a refused password leads to a new prompt in
        // either case. The number of attempts has no limit; cancelling ends them.
        if (m_kind.fromBackup && result.errorCode == kEncryptedBackupError) {
            if (askForPassword(kWrongPasswordPrompt))
                continue;
            m_host.abandonLoad();
            return false;
        }
        if (m_host.deviceLeft()) {
            // A backup cut short by the device leaving: what its last complete
            // backup holds is shown instead, when it has one.
            const bool firstLook = m_kind.fromBackup && !m_lastBackupDate;
            // The date also marks that the earlier backup has been turned to. Once it is set, a
            // further failure with the device gone ends the load instead of looping.
            if (firstLook)
                m_lastBackupDate = m_host.lastCompleteBackupDate();
            if (firstLook && m_lastBackupDate) {
                // The next read must not ask for a new backup, which the missing device could not
                // give.
                refresh = false;
                continue;
            }
            endAfterDeparture(result);
            return false;
        }
        // A backup that found the disk full left the last complete backup as
        // it was: what that holds is shown instead, with its date.
        if (m_kind.fromBackup && result.diskFull && !m_lastBackupDate) {
            // With no earlier backup the date stays empty and the failure goes on to the retry and
            // the alert below.
            m_lastBackupDate = m_host.lastCompleteBackupDate();
            if (m_lastBackupDate) {
                // Kept now because the next read brings a new result. run() or the failure alert
                // below shows it later.
                m_diskFullText = result.errorText;
                refresh = false;
                continue;
            }
        }
        // The backup tool may be kept from its work by a window another part
        // of the program has up; it is given a few more tries, not an endless loop.
        if (m_kind.retriesWhileModal && modalRetries < kModalRetryLimit && m_host.isModalWindowUp()) {
            ++modalRetries;
            m_host.pauseBeforeRetry();
            continue;
        }
        // Returns only when the user has closed the alert; the empty view is settled after that.
        // If the earlier backup failed too, both errors are told, the full disk first.
        m_host.showFailureAlert(
            m_kind.failureTitle,
            m_diskFullText ? *m_diskFullText + " Its last complete backup cannot be read either: " + result.errorText
                           : result.errorText);
        m_host.keepPlaceAfterFailure();
        return false;
    }
}

// A date in m_lastBackupDate means that the earlier backup was tried and failed as well, so its
// error is added. Without one, the text says that there is nothing earlier to show.
void PersonalDataLoad::endAfterDeparture(const PersonalDataLoadHost::ReadResult& result)
{
    std::string text;
    if (!m_kind.fromBackup)
        text = "The device was disconnected before Quenbar could read this data from it. Connect it again to read it.";
    else if (m_lastBackupDate)
        text = std::string(kDeviceLeftDuringBackup) +
               ", and its last complete backup cannot be read either: " + result.errorText;
    else
        text = std::string(kDeviceLeftDuringBackup) + ", and Quenbar has no complete earlier backup of it to show." +
               kConnectAgain;
    m_host.finishAfterDeparture(false, m_kind.failureTitle, text);
}

// Only cancelling gives false. An empty answer gives true, and the caller reads with whatever
// password the reader already has.
bool PersonalDataLoad::askForPassword(const char* prompt)
{
    const PersonalDataLoadHost::PasswordAnswer answer = m_host.askPassword(prompt);
    if (answer.cancelled)
        return false;
    // An empty field leaves the reader's password as it was.
    if (!answer.password.empty())
        useBackupPassword(answer.password);
    // Drops the choice made at an earlier prompt. If "a" was typed with save on and refused, and
    // "b" is then typed with save off, a successful read must store neither.
    m_passwordToStore.reset();
    if (answer.saveInKeychain && !answer.password.empty())
        m_passwordToStore = answer.password;
    return true;
}

// Sets the reader's password and m_passwordInUse together, so that the one remembered after a
// successful read is the one it was made with.
void PersonalDataLoad::useBackupPassword(const std::string& password)
{
    m_host.setBackupPassword(password);
    m_passwordInUse = password;
}

// An age under 60 seconds, or a negative one from a clock set back, gives no text.
std::optional<std::string> PersonalDataLoad::backupAgeText(std::int64_t ageSeconds)
{
    if (ageSeconds < 60)
        return std::nullopt;
    struct Unit {
        std::int64_t seconds;
        const char* format;
    };
    // Ordered from the largest unit down, because the first one that fits is used. 90000 seconds
    // is less than a month but more than 86400, so it gives "1 days old".
    static const Unit units[] = {
        {2629743, "%li months old"}, {86400, "%li days old"}, {3600, "%li hours old"}, {60, "%li minutes old"}};
    for (const Unit& unit : units)
        if (ageSeconds >= unit.seconds) {
            char text[64];
            // The division drops the remainder: 7199 seconds gives "1 hours old". The cast must
            // stay in step with the %li in the formats.
            std::snprintf(text, sizeof text, unit.format, static_cast<long>(ageSeconds / unit.seconds));
            return std::string(text);
        }
    // No age gets here, since 60 seconds or more always fits the last unit.
    return std::nullopt;
}
