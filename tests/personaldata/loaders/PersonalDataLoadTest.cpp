/*
 * Checks the course of a personal data load: which password is tried, when the user is asked, when
 * a failed read is repeated, and how the load ends. PersonalDataLoad makes the decisions and
 * reaches the outside through its host, here a ScriptedHost that answers from prepared values and
 * logs the actions as strings. Most tests compare the whole log, so a step that is missing, added
 * or out of order fails. A load ends in one closing action, such as finish, keep place, abandon or
 * one of the two for an earlier backup or a departed device.
 */
#include "personaldata/loaders/PersonalDataLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Answers each question of the load from its script and logs what the load did.
class ScriptedHost : public PersonalDataLoadHost {
public:
    // The defaults describe a smooth load: no encryption, reads that succeed, three records and no
    // window in the way. A test sets just what differs.
    bool encrypted = false;
    std::optional<std::string> stored;
    // Kept in memory by the program between loads.
    std::optional<std::string> worked;
    // Taken from the front, one for each prompt. With none left the user cancels, which also ends
    // a load that would go on asking.
    std::deque<PasswordAnswer> answers;
    // One for each read. With none left a read succeeds, so the tests list failures and leave the
    // good read that follows unsaid.
    std::deque<ReadResult> reads;
    // Taken from the front like the others, but the last value stays: {true} is a window that does
    // not close, {true, false} one that is gone by the second question.
    std::deque<bool> modal;
    std::size_t count = 3;
    bool refresh = false;
    bool throwOnBuild = false;
    // The device has left (asked only once a read has ended).
    bool left = false;
    std::optional<std::string> lastBackup;
    Log log;

    void beginLoad() override { log.push_back("begin"); }
    // Questions like this one leave no log line, so the expected logs do not fix when or how often
    // they are asked.
    bool isBackupEncrypted() override { return encrypted; }
    std::string deviceSerial() override { return "SERIAL"; }
    std::optional<std::string> storedPassword(const std::string& account) override
    {
        log.push_back("keychain? " + account);
        return stored;
    }
    void storePassword(const std::string& account, const std::string& password) override
    {
        log.push_back("store " + account + " " + password);
    }
    std::optional<std::string> passwordThatWorked(const std::string&) override { return worked; }
    void rememberPasswordThatWorked(const std::string& account, const std::string& password) override
    {
        log.push_back("remember " + account + " " + password);
        // Kept so that a test can hand it to the host of a later load.
        worked = password;
    }
    void setBackupPassword(const std::string& password) override { log.push_back("password " + password); }
    PasswordAnswer askPassword(const std::string& prompt) override
    {
        // Any prompt but the first one is logged as the prompt after a wrong password.
        log.push_back(prompt == PersonalDataLoad::kFirstPrompt ? "ask first" : "ask wrong");
        if (answers.empty())
            return {true, "", false};
        PasswordAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool refreshRequested() override { return refresh; }
    ReadResult read(bool refreshing) override
    {
        log.push_back(refreshing ? "read refresh" : "read");
        if (reads.empty())
            return {true, 0, ""};
        ReadResult result = reads.front();
        reads.pop_front();
        return result;
    }
    bool isModalWindowUp() override
    {
        if (modal.empty())
            return false;
        const bool up = modal.front();
        if (modal.size() > 1)
            modal.pop_front();
        return up;
    }
    bool deviceLeft() override { return left; }
    std::optional<std::string> lastCompleteBackupDate() override
    {
        log.push_back("last backup?");
        return lastBackup;
    }
    void pauseBeforeRetry() override { log.push_back("pause"); }
    std::size_t recordCount() override { return count; }
    void postAlert(const std::string& title, const std::string& message) override
    {
        log.push_back("alert " + title + ": " + message);
    }
    void showFailureAlert(const std::string& title, const std::string& text) override
    {
        log.push_back("failure " + title + ": " + text);
    }
    void reportException(const std::exception_ptr&) override { log.push_back("exception"); }
    void buildRecords() override
    {
        // Thrown before the log line, so "build" in a log means that the records were built.
        if (throwOnBuild)
            throw std::runtime_error("bad record");
        log.push_back("build");
    }
    void finishLoad(bool loaded) override { log.push_back(loaded ? "finish loaded" : "finish not loaded"); }
    void keepPlaceAfterFailure() override { log.push_back("keep place"); }
    void abandonLoad() override { log.push_back("abandon"); }
    void finishAfterDeparture(bool showRecords, const std::string& title, const std::string& text) override
    {
        // The title is logged only together with a text, so a bare "after departure, shown" means
        // that no message was given.
        log.push_back(std::string(showRecords ? "after departure, shown" : "after departure") +
                      (text.empty() ? "" : ": " + title + ": " + text));
    }
    void finishWithEarlierBackup(const std::string& title, const std::string& text) override
    {
        log.push_back("earlier backup shown: " + title + ": " + text);
    }
};

// The log is not cleared and the queues are used up, so a host serves for one run.
Log run(const PersonalDataKind& kind, ScriptedHost& host)
{
    PersonalDataLoad(kind, host).run();
    return host.log;
}

// Not successful, code 9, text. Code 9 is what makes a load ask for a password, except for voice
// memos, as a test below shows.
const PersonalDataLoadHost::ReadResult kWrongPassword{false, 9, "The backup password is invalid."};

} // namespace

// The keyring is asked before the user. A password is handed over before the read and remembered
// only after a read succeeded with it; it is stored only if it was typed with the box checked. In
// the third case "wrong" meets the one scripted failure, "right" meets the default success, and so
// just "right" is stored. An empty field still leads to a read, but without a password line.
TEST(PersonalDataLoad, PasswordCourses)
{
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        // An answer holds, in this order, whether the user cancelled, the password, and whether to
        // save it.
        std::deque<PersonalDataLoadHost::PasswordAnswer> answers;
        std::deque<PersonalDataLoadHost::ReadResult> reads;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"stored password",
         "secret",
         {},
         {},
         {"begin", "keychain? SERIAL", "password secret", "read", "remember SERIAL secret", "build", "finish loaded"}},
        {"nothing stored: first prompt, saved once the read succeeded",
         std::nullopt,
         {{false, "typed", true}},
         {},
         {"begin", "keychain? SERIAL", "ask first", "password typed", "read", "remember SERIAL typed",
          "store SERIAL typed", "build", "finish loaded"}},
        {"wrong password then the right one: only the right one is stored",
         std::nullopt,
         {{false, "wrong", true}, {false, "right", true}},
         {kWrongPassword},
         {"begin", "keychain? SERIAL", "ask first", "password wrong", "read", "ask wrong", "password right", "read",
          "remember SERIAL right", "store SERIAL right", "build", "finish loaded"}},
        {"stored password no longer valid: asks, not saved without the box",
         "old",
         {{false, "new", false}},
         {kWrongPassword},
         {"begin", "keychain? SERIAL", "password old", "read", "ask wrong", "password new", "read",
          "remember SERIAL new", "build", "finish loaded"}},
        {"empty field: nothing handed over, nothing stored",
         std::nullopt,
         {{false, "", true}},
         {kWrongPassword},
         {"begin", "keychain? SERIAL", "ask first", "read", "ask wrong", "abandon"}},
        {"cancel at the first prompt",
         std::nullopt,
         {{true, "", false}},
         {},
         {"begin", "keychain? SERIAL", "ask first", "abandon"}},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.encrypted = true;
        host.stored = c.stored;
        host.answers = c.answers;
        host.reads = c.reads;
        EXPECT_EQ(run(PersonalDataKind::messages, host), c.expected) << c.name;
    }
}

// The host reports no encryption at the start, so neither the keyring nor the first prompt comes
// up. The failed read is what reveals the need for a password, and the repeated read is still a
// refresh.
TEST(PersonalDataLoad, BackupEncryptedOnlyOnceMadeAsksWithTheWrongPasswordPrompt)
{
    ScriptedHost host;
    host.refresh = true;
    host.reads = {kWrongPassword};
    host.answers = {{false, "pw", true}};
    EXPECT_EQ(run(PersonalDataKind::notes, host),
              (Log{"begin", "read refresh", "ask wrong", "password pw", "read refresh", "remember SERIAL pw",
                   "store SERIAL pw", "build", "finish loaded"}));
}

TEST(PersonalDataLoad, APasswordThatWorkedIsUsedByTheNextLoadsWithoutAsking)
{
    // No keyring: nothing stored, the box left off.
    ScriptedHost first;
    first.encrypted = true;
    first.answers = {{false, "typed", false}};
    run(PersonalDataKind::messages, first);
    ASSERT_EQ(first.worked, std::optional<std::string>("typed"));

    // The log has no "keychain?" line: a password remembered from an earlier load comes before the
    // keyring.
    ScriptedHost next;
    next.encrypted = true;
    next.worked = first.worked;
    EXPECT_EQ(run(PersonalDataKind::notes, next),
              (Log{"begin", "password typed", "read", "remember SERIAL typed", "build", "finish loaded"}));

    // It stops working (the password was changed on the device): asked again.
    ScriptedHost changed;
    changed.encrypted = true;
    changed.worked = "typed";
    // A remembered password that fails leads straight to the prompt, without trying the keyring in
    // between, and the new one then takes its place.
    changed.reads = {kWrongPassword};
    changed.answers = {{false, "newer", false}};
    EXPECT_EQ(run(PersonalDataKind::callHistory, changed),
              (Log{"begin", "password typed", "read", "ask wrong", "password newer", "read", "remember SERIAL newer",
                   "build", "finish loaded"}));

    // A password that failed and was then cancelled is not remembered.
    ScriptedHost cancelled;
    cancelled.encrypted = true;
    cancelled.answers = {{false, "wrong", false}};
    cancelled.reads = {kWrongPassword};
    // No second answer is scripted, so the prompt after the failed read is cancelled. Remembering
    // at the time of typing would leave "wrong" behind here.
    run(PersonalDataKind::messages, cancelled);
    EXPECT_FALSE(cancelled.worked);
}

TEST(PersonalDataLoad, FailureShowsTheErrorTextAsItIsAndStaysOnTheKindForRefresh)
{
    ScriptedHost host;
    // The percent sign in the text would be taken for a conversion if the text were ever used as a
    // format string; it must be shown as it is.
    host.reads = {{false, 10, "No data could be got (100%s of it)"}};
    EXPECT_EQ(run(PersonalDataKind::callHistory, host),
              (Log{"begin", "read", "failure Quenbar cannot access call history: No data could be got (100%s of it)",
                   "keep place"}));
}

TEST(PersonalDataLoad, ContactsAndVoicemailRetryWhileAModalWindowIsUpAndThenGiveUp)
{
    // Traced: the first read fails with a window up, so the load pauses and reads again; the
    // second fails with the window gone, so the failure is shown.
    ScriptedHost host;
    host.reads = {{false, 10, "busy"}, {false, 10, "busy"}};
    host.modal = {true, false};
    EXPECT_EQ(run(PersonalDataKind::voiceMail, host),
              (Log{"begin", "read", "pause", "read", "failure Quenbar cannot access Voicemail: busy", "keep place"}));

    ScriptedHost stuck;
    stuck.modal = {true};
    // One failure for the first read and one for each retry allowed, hence the <=. With one fewer,
    // the last retry would meet the default success and the load would not give up.
    for (int i = 0; i <= PersonalDataLoad::kModalRetryLimit; ++i)
        stuck.reads.push_back({false, 10, "busy"});
    const Log log = run(PersonalDataKind::contacts, stuck);
    EXPECT_EQ(std::count(log.begin(), log.end(), "pause"), PersonalDataLoad::kModalRetryLimit);
    EXPECT_EQ(log.back(), "keep place");

    // Other kinds fail at once.
    ScriptedHost messages;
    messages.modal = {true};
    messages.reads = {{false, 8, "no backup"}};
    EXPECT_EQ(run(PersonalDataKind::messages, messages),
              (Log{"begin", "read", "failure Quenbar cannot access messages: no backup", "keep place"}));
}

// Once the device has left, a failed read does not lead to the usual failure message. Data that
// comes from a backup falls back on the last complete one, and the closing action is the one for a
// departure, which carries any message. The failed read's own text is replaced by one that tells
// what happened.
TEST(PersonalDataLoad, ADeviceThatLeftDuringTheLoadShowsItsLastCompleteBackupOrSaysWhyNot)
{
    const PersonalDataLoadHost::ReadResult cut{
        false, 8, "The device was disconnected during the backup. Connect it again to make a new backup."};
    const std::string left = "The device was disconnected during the backup";
    const std::string noBackup =
        left + ", and Quenbar has no complete earlier backup of it to show. Connect the device again to make a new "
               "backup.";
    const std::string lastBackupShown = left + ". Quenbar shows the Notes of its last complete backup, made on 1/5/26 "
                                               "10:00:00 AM. Connect the device again to make a new backup.";
    // Voice memos are not in a backup, so their text offers no earlier one.
    const std::string voiceMemosLeft = "The device was disconnected before Quenbar could read this data from it. "
                                       "Connect it again to read it.";
    struct Case {
        const char* name;
        const PersonalDataKind& kind;
        std::optional<std::string> lastBackup;
        std::deque<PersonalDataLoadHost::ReadResult> reads;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"the last complete backup is read instead, without a new backup",
         PersonalDataKind::notes,
         "1/5/26 10:00:00 AM",
         {cut},
         {"begin", "read refresh", "last backup?", "read", "build",
          "after departure, shown: Device Disconnected: " + lastBackupShown}},
        {"no complete backup to fall back on",
         PersonalDataKind::notes,
         std::nullopt,
         {cut},
         {"begin", "read refresh", "last backup?", "after departure: Quenbar cannot access Notes: " + noBackup}},
        {"the last complete backup does not read either",
         PersonalDataKind::callHistory,
         "1/5/26 10:00:00 AM",
         {cut, {false, 10, "damaged"}},
         {"begin", "read refresh", "last backup?", "read",
          "after departure: Quenbar cannot access call history: " + left +
              ", and its last complete backup cannot be read either: damaged"}},
        // Never tried again as if another window were in the way.
        {"contacts with a modal window up",
         PersonalDataKind::contacts,
         std::nullopt,
         {cut},
         {"begin", "read refresh", "last backup?", "after departure: Quenbar cannot access Contacts: " + noBackup}},
        {"voice memos come off the device itself",
         PersonalDataKind::voiceMemos,
         "1/5/26 10:00:00 AM",
         {{false, 11, "Error copying file."}},
         {"begin", "read refresh", "after departure: Quenbar cannot access voice memos: " + voiceMemosLeft}},
        {"read whole before it left: shown once the departure is taken in",
         PersonalDataKind::messages,
         std::nullopt,
         {},
         {"begin", "read refresh", "build", "after departure, shown"}},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.refresh = true;
        // Set for all cases, but the load asks about it only after a read. The last case therefore
        // reads and builds as usual and differs just in how it ends.
        host.left = true;
        // A window is up throughout, which would make contacts pause and retry if the departure
        // were not considered first.
        host.modal = {true};
        host.lastBackup = c.lastBackup;
        // Although a refresh was requested, the second read in the logs is a plain "read": it must
        // use the backup that exists and not ask the absent device for a new one.
        host.reads = c.reads;
        EXPECT_EQ(run(c.kind, host), c.expected) << c.name;
    }
}

// A full disk also falls back on the last complete backup, but the device is still there, so the
// endings differ from those of a departure: the earlier backup is shown with a message, or the
// usual failure appears and the place is kept. The text about the disk comes first in every one of
// these messages, with the outcome of the fallback added after it.
TEST(PersonalDataLoad, ABackupThatFoundTheDiskFullGivesWayToTheLastCompleteBackupWithItsDate)
{
    const std::string full = "Quenbar cannot save the device's backup in /b: the disk is full. The backup filled the "
                             "disk mounted at / before it was complete. Free some space, then click Refresh to try "
                             "again.";
    PersonalDataLoadHost::ReadResult fullDisk{false, 8, full};
    // This flag, not the code, selects the fallback: the last case fails with the same code 8 but
    // without the flag, and the last backup is not even asked for.
    fullDisk.diskFull = true;
    struct Case {
        const char* name;
        std::optional<std::string> lastBackup;
        std::deque<PersonalDataLoadHost::ReadResult> reads;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"the last complete backup is read instead, without a new backup",
         "1/5/26 10:00:00 AM",
         {fullDisk},
         {"begin", "read refresh", "last backup?", "read", "build",
          "earlier backup shown: Disk Full: " + full +
              " Quenbar shows the Call History of its last complete backup, made on 1/5/26 10:00:00 AM."}},
        {"no complete backup to fall back on",
         std::nullopt,
         {fullDisk},
         {"begin", "read refresh", "last backup?", "failure Quenbar cannot access call history: " + full,
          "keep place"}},
        {"the last complete backup does not read either",
         "1/5/26 10:00:00 AM",
         {fullDisk, {false, 10, "damaged"}},
         {"begin", "read refresh", "last backup?", "read",
          "failure Quenbar cannot access call history: " + full +
              " Its last complete backup cannot be read either: damaged",
          "keep place"}},
        // Any other failed backup is told as it was.
        {"a backup that failed otherwise",
         "1/5/26 10:00:00 AM",
         {{false, 8, "no backup"}},
         {"begin", "read refresh", "failure Quenbar cannot access call history: no backup", "keep place"}},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.refresh = true;
        host.lastBackup = c.lastBackup;
        host.reads = c.reads;
        EXPECT_EQ(run(PersonalDataKind::callHistory, host), c.expected) << c.name;
    }
}

// Without records nothing is built, and an alert names what is absent. Messages and voice memos
// drop that alert while a modal window is up; voicemail and contacts show it regardless. An empty
// kind still counts as loaded, apart from contacts.
TEST(PersonalDataLoad, EmptyDataPerKind)
{
    struct Case {
        const PersonalDataKind& kind;
        bool modal;
        Log expected;
    };
    const std::vector<Case> cases = {
        {PersonalDataKind::messages,
         false,
         {"begin", "read", "alert Messages: This device contains no text messages.", "finish loaded"}},
        {PersonalDataKind::messages, true, {"begin", "read", "finish loaded"}},
        {PersonalDataKind::callHistory,
         false,
         {"begin", "read", "alert Call History: This device contains no call history.", "finish loaded"}},
        {PersonalDataKind::notes,
         false,
         {"begin", "read", "alert Notes: This device contains no Notes.", "finish loaded"}},
        {PersonalDataKind::voiceMemos, true, {"begin", "read", "finish loaded"}},
        {PersonalDataKind::voiceMemos,
         false,
         {"begin", "read", "alert Voice Memos: This device contains no voice memos.", "finish loaded"}},
        {PersonalDataKind::voiceMail,
         true,
         {"begin", "read", "alert Voicemail: This device contains no Voicemail.", "finish loaded"}},
        // An empty address book is read again next time.
        {PersonalDataKind::contacts,
         true,
         {"begin", "read", "alert Contacts: This device contains no Contacts.", "finish not loaded"}},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.count = 0;
        // A single value stays in force, so the answer is the same however often the load asks.
        host.modal = {c.modal};
        EXPECT_EQ(run(c.kind, host), c.expected) << c.kind.loaderName << (c.modal ? " modal" : "");
    }
}

// The backup is encrypted and the read fails with code 9, yet neither the keyring nor the user is
// asked: for voice memos that code is an ordinary failure, shown with its own text.
TEST(PersonalDataLoad, VoiceMemosNeverAskForAPassword)
{
    ScriptedHost host;
    host.encrypted = true;
    host.reads = {{false, 9, "copy failed"}};
    EXPECT_EQ(run(PersonalDataKind::voiceMemos, host),
              (Log{"begin", "read", "failure Quenbar cannot access voice memos: copy failed", "keep place"}));
}

// The exception must not leave run(). It is handed to the host, and the load is then abandoned
// instead of finished, so the records are not marked as loaded.
TEST(PersonalDataLoad, AnExceptionIsReportedAndTheTablesComeBack)
{
    ScriptedHost host;
    host.throwOnBuild = true;
    EXPECT_EQ(run(PersonalDataKind::notes, host), (Log{"begin", "read", "exception", "abandon"}));
}

// The age is counted in the largest unit that fits, rounded down, and the unit keeps its plural
// even for 1. Below a minute there is no text. The rows stand on both sides of each change of
// unit: 86399 seconds are 23 whole hours, one more makes a day, and months begin at 2629743
// seconds, just after "30 days old".
TEST(PersonalDataLoad, BackupAgeTexts)
{
    const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
        {59, std::nullopt},        {60, "1 minutes old"},
        {119, "1 minutes old"},    {3599, "59 minutes old"},
        {3600, "1 hours old"},     {86399, "23 hours old"},
        {86400, "1 days old"},     {2629742, "30 days old"},
        {2629743, "1 months old"}, {3 * 2629743 + 5, "3 months old"},
    };
    for (const auto& [age, text] : cases)
        EXPECT_EQ(PersonalDataLoad::backupAgeText(age), text) << age;
}
