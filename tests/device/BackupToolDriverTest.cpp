/*
 * Runs the backup tool driver against small shell scripts in place of the real tool, and against a
 * fake host that records the error code, the message and the state of the media lock. A script
 * leaves its arguments, its standard input and a marker file in the test's temporary folder, and
 * the tests read these back after the driver returns. Scripts share those files, so they describe
 * the latest run, and a test that asks twice whether the tool ran removes the marker in between.
 * Copying and removing local items is tested at the end with the same host.
 */
#include "BackupToolMessages.h"
#include "FakeBackupToolHost.h"

#include "device/BackupToolDriver.h"
#include "device/LocalItems.h"
#include "platform/Paths.h"
#include "support/HangBound.h"
#include "support/NoPrivateTempDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <tuple>

using namespace std::chrono_literals;

namespace {

using namespace backuptoolmessages;

const std::string kNewerBackup =
    "Quenbar is not able to read this backup: it was made by iOS 10 or later, whose backup format Quenbar does not "
    "read. Quenbar reads the backups of iOS 4 to 6.";
const std::string kUpgrade =
    "Quenbar is not able to get data from the device. You need to upgrade and install at least iOS 4 on your device.";

// GoogleTest builds a new fixture for each test, so the folder and the host start fresh there.
// Within one test their state carries over from call to call, which is why several tests reset the
// host or delete the marker themselves.
class BackupToolDriverTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process. Clearing the variable here also covers a test
    // that an ASSERT ended early, which would otherwise leave later tests with simulated devices.
    void TearDown() override { ::unsetenv("QUENBAR_SIMULATED_DEVICES"); }

    // A stand-in for quenbar-backup: notes its arguments and standard input,
    // then does `behaviour` with $out (the --output folder) and $item (the
    // --extract path) at hand.
    std::string fakeTool(const std::string& behaviour)
    {
        // The counter gives each script its own file, so a second driver in a test does not
        // overwrite the script of the first. The marker is touched after the arguments and the
        // input are written, so once it exists both are complete. `cat` reads to the end of input,
        // so the behaviour starts only when the driver has closed the pipe.
        const std::string path = dir.write("tool-" + std::to_string(++m_tools) + ".sh",
                                           "#!/bin/sh\n"
                                           "printf '%s\\n' \"$@\" > '" +
                                               dir.file("args") +
                                               "'\n"
                                               "cat > '" +
                                               dir.file("stdin") +
                                               "'\n"
                                               "touch '" +
                                               dir.file("ran") +
                                               "'\n"
                                               "while [ $# -gt 0 ]; do case \"$1\" in\n"
                                               "  --output) out=\"$2\"; shift;; --extract) item=\"$2\"; shift;;\n"
                                               "esac; shift; done\n" +
                                               behaviour + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // A short time-out only where the tool is meant to hang, so that a slow
    // machine never turns a quick tool into a timed-out one.
    BackupToolDriver makeDriver(const std::string& tool, std::chrono::milliseconds timeout = 30s)
    {
        BackupToolDriver::Settings settings;
        settings.toolPath = tool;
        settings.extractionTimeout = timeout;
        settings.terminationGrace = 200ms;
        // A failed backup is told at once unless a test says otherwise.
        settings.departureWait = 0ms;
        settings.departurePoll = 1ms;
        // The driver works on the fixture's host: tests read the outcome from `host` after a call,
        // and may change fields such as `udid` between calls to the same driver.
        return BackupToolDriver(host, settings);
    }

    // The script prints one argument per line, so an argument with a space, such as "my root",
    // comes back whole. One with a line break would come back as two.
    std::vector<std::string> toolArguments() const
    {
        std::istringstream lines(testsupport::TempDir::read(dir.file("args")));
        std::vector<std::string> arguments;
        for (std::string line; std::getline(lines, line);)
            arguments.push_back(line);
        return arguments;
    }

    // `isEncrypted` is a raw piece of plist, key and value together. An empty string gives a
    // manifest without the key. The file lands under root/, so dir.file("root") is the backup
    // folder to hand to the driver.
    void writeManifest(const std::string& udid, const std::string& isEncrypted)
    {
        dir.write("root/" + udid + "/Manifest.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + isEncrypted + "</dict></plist>");
    }

    // Scripts create the marker but do not delete it, so this answers for all runs since it was
    // last removed.
    bool toolRan() const { return std::filesystem::exists(dir.file("ran")); }

    testsupport::TempDir dir;
    FakeBackupToolHost host;
    int m_tools = 0;
};

// `compare` cuts the range to the length of `text`, so a text shorter than the prefix gives false
// instead of throwing.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Crosses nine tool outcomes with a plain and an encrypted manifest and three iOS versions, 54
// runs in all. No expectation depends on `encrypted`: the manifest's flag alone must not change
// what the user is told.
TEST_F(BackupToolDriverTest, ExtractionOutcomes)
{
    // The values index `behaviours` below, so both lists keep the same order.
    enum Outcome {
        TimedOut,
        ItemExtracted,
        NothingExtracted,
        FailedAfterWritingItem,
        FailedWithoutItem,
        Crashed,
        NewerFormat,
        PasswordRefused,
        NotFound
    };
    // Exit codes carry the reason: 3 for an item not found, 4 for a refused password, 5 for a
    // newer format. `exec` turns the shell itself into `sleep`, so ending the tool's process
    // leaves no sleeping child behind.
    const char* const behaviours[] = {
        "exec sleep 30",
        "echo data > \"$out/$(basename \"$item\")\"",
        "exit 0",
        "echo partial > \"$out/$(basename \"$item\")\"; echo 'quenbar-backup: cut short' >&2; exit 1",
        "echo 'quenbar-backup: HomeDomain-Library/SMS/sms.db: the encrypted data is damaged' >&2; exit 1",
        // Killed half-way: only a tool that outlived the time-out is reported as timed out.
        "echo partial > \"$out/$(basename \"$item\")\"; kill -SEGV $$",
        "exit 5",
        "echo 'quenbar-backup: the backup password is wrong' >&2; exit 4",
        "exit 3",
    };
    // What follows "Details : " is the tool's error line without its "quenbar-backup: " prefix, so
    // "quenbar-backup: cut short" is told as "cut short".
    const std::string damaged = "Quenbar cannot read HomeDomain/Library/SMS/sms.db from the device's backup: the "
                                "backup is damaged or incomplete. Click Refresh to make a new backup and try again. "
                                "Details : ";
    for (Outcome outcome : {TimedOut, ItemExtracted, NothingExtracted, FailedAfterWritingItem, FailedWithoutItem,
                            Crashed, NewerFormat, PasswordRefused, NotFound}) {
        for (bool encrypted : {false, true}) {
            for (int ios : {3, 4, 6}) {
                SCOPED_TRACE(::testing::Message()
                             << "outcome " << outcome << ", encrypted " << encrypted << ", iOS " << ios);
                writeManifest("UDID", encrypted ? "<key>IsEncrypted</key><true/>" : "");
                host.iosMajor = ios;
                // The code starts at 0 so that a success can be seen to leave it alone. The
                // earlier message is planted because a timed-out run on iOS 4 or 6 is expected to
                // quote it.
                host.code = 0;
                host.message = "earlier error";
                // Each combination gets its own folder, for example "dest-104" for ItemExtracted,
                // plain, iOS 4. In a shared one, the sms.db of a successful run would break the
                // later checks that a failure delivers nothing.
                const std::string destination = dir.file("dest-" + std::to_string(outcome) + std::to_string(encrypted) +
                                                         std::to_string(ios));
                std::filesystem::create_directory(destination);
                BackupToolDriver driver = makeDriver(fakeTool(behaviours[outcome]), outcome == TimedOut ? 300ms : 30s);

                const bool ok = driver.extractFromBackup("HomeDomain", "Library/SMS/sms.db", destination, std::nullopt,
                                                         dir.file("root"), "");
                // Success holds for iOS 3 too: the old version matters only for explaining a
                // failure, not for refusing an item that did arrive.
                if (outcome == ItemExtracted) {
                    EXPECT_TRUE(ok);
                    EXPECT_EQ(host.code, 0);
                    EXPECT_EQ(testsupport::TempDir::read(destination + "/sms.db"), "data\n");
                    continue;
                }
                EXPECT_FALSE(ok);
                // Two of the behaviours write a partial file before they fail. It stays in the
                // private work folder and must not reach the destination.
                EXPECT_FALSE(std::filesystem::exists(destination + "/sms.db"));
                // Only the tool's word that the password is refused asks for it
                // again: an encrypted backup whose data does not read is damaged.
                if (outcome == PasswordRefused) {
                    EXPECT_EQ(host.code, iOSDeviceErrorEncryptedBackup);
                    EXPECT_EQ(host.message, kEncrypted);
                    continue;
                }
                // The order of these branches is the order of precedence. A newer format is
                // reported as such even on iOS 3, then iOS below 4 asks for an upgrade, and only
                // then does the kind of failure count. A crash ends up in the last branch, with
                // the same message as an item that was not found.
                EXPECT_EQ(host.code, iOSDeviceErrorExtraction);
                if (outcome == NewerFormat)
                    EXPECT_EQ(host.message, kNewerBackup);
                else if (ios < 4)
                    EXPECT_EQ(host.message, kUpgrade);
                else if (outcome == TimedOut)
                    EXPECT_EQ(host.message, kCommandFailed + "earlier error");
                else if (outcome == FailedAfterWritingItem)
                    EXPECT_EQ(host.message, damaged + "cut short");
                else if (outcome == FailedWithoutItem)
                    EXPECT_EQ(host.message, damaged + "HomeDomain-Library/SMS/sms.db: the encrypted data is damaged");
                else // the item as the backup names it, not a private folder that is already gone
                    EXPECT_EQ(host.message, kPath + "HomeDomain/Library/SMS/sms.db");
            }
        }
    }
    // Every private work folder is gone.
    for (const auto& entry : std::filesystem::directory_iterator(platform::Paths::tempDir()))
        EXPECT_FALSE(startsWith(entry.path().filename().string(), "extract-")) << entry.path();
}

TEST_F(BackupToolDriverTest, ExtractionCommandLineAndPasswordOnStandardInput)
{
    BackupToolDriver driver = makeDriver(fakeTool("echo data > \"$out/$(basename \"$item\")\""));
    std::filesystem::create_directory(dir.file("dest"));
    ASSERT_TRUE(driver.extractFromBackup("HomeDomain", "Library/Voicemail/12.amr", dir.file("dest"),
                                         std::string("pass word"), dir.file("my root"), "OTHER"));
    const std::vector<std::string> arguments = toolArguments();
    // Ten words for five options with values, then --output with its folder, then
    // --password-stdin: 13. Stopping here on another count keeps the indexing below within the
    // vector. The work folder's name is not known beforehand, so the first 11 are compared exactly
    // and the folder by its prefix.
    ASSERT_EQ(arguments.size(), 13u);
    const std::vector<std::string> expected = {"--target",  "OTHER",
                                               "--source",  "OTHER",
                                               "--domain",  "HomeDomain",
                                               "--extract", "Library/Voicemail/12.amr",
                                               "--root",    dir.file("my root"),
                                               "--output"};
    EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.begin() + 11), expected);
    EXPECT_TRUE(startsWith(arguments[11], platform::Paths::tempDir() + "/extract-"));
    EXPECT_EQ(arguments[12], "--password-stdin");
    EXPECT_EQ(testsupport::TempDir::read(dir.file("stdin")), "pass word\n");
    // The script wrote into the private folder, so finding the file here shows that the driver
    // moved or copied it on, under the last component of the item's path.
    EXPECT_TRUE(std::filesystem::exists(dir.file("dest/12.amr")));

    // Defaults: no root on the command line, the connected device, no password.
    ASSERT_TRUE(driver.extractFromBackup("HomeDomain", "Library/SMS/sms.db", dir.file("dest"), std::nullopt, "", ""));
    // The second run overwrote the argument file. Without the two words of --root and without
    // --password-stdin, 13 becomes 10, the last being the work folder. An empty source falls back
    // to the host's device, "UDID".
    const std::vector<std::string> defaults = toolArguments();
    EXPECT_EQ(std::vector<std::string>(defaults.begin(), defaults.begin() + 9),
              (std::vector<std::string>{"--target", "UDID", "--source", "UDID", "--domain", "HomeDomain", "--extract",
                                        "Library/SMS/sms.db", "--output"}));
    EXPECT_EQ(defaults.size(), 10u);
    EXPECT_EQ(testsupport::TempDir::read(dir.file("stdin")), "");
}

// Starting fails before any script could write to standard error, so the message is built from the
// host's earlier error or, when that is empty, from the tool's path and the system's reason.
TEST_F(BackupToolDriverTest, ToolThatCannotStartFailsTheExtraction)
{
    BackupToolDriver driver = makeDriver(dir.file("missing-tool"));
    host.message = "earlier";
    EXPECT_FALSE(driver.extractFromBackup("HomeDomain", "Library/SMS/sms.db", dir.path(), std::nullopt, "", ""));
    EXPECT_EQ(host.code, iOSDeviceErrorExtraction);
    EXPECT_EQ(host.message, kCommandFailed + "earlier");

    // Without an earlier error the alert still says why.
    host.message.clear();
    EXPECT_FALSE(driver.extractFromBackup("HomeDomain", "Library/SMS/sms.db", dir.path(), std::nullopt, "", ""));
    EXPECT_EQ(host.message, kCommandFailed + dir.file("missing-tool") + ": No such file or directory");
}

TEST_F(BackupToolDriverTest, WithoutAPrivateFolderTheExtractionFailsAndRunsNothing)
{
    BackupToolDriver driver = makeDriver(fakeTool("echo data > \"$out/$(basename \"$item\")\""));
    host.message = "earlier";
    {
        // The braces keep this object alive for the one call, so private folders cannot be made
        // during the extraction while the checks after it run without that restriction.
        testsupport::NoPrivateTempDir unmakeable;
        EXPECT_FALSE(driver.extractFromBackup("HomeDomain", "Library/SMS/sms.db", dir.path(), std::nullopt, "", ""));
    }
    EXPECT_EQ(host.code, iOSDeviceErrorExtraction);
    EXPECT_EQ(host.message, kCommandFailed + "earlier");
    // Both checks are needed: the tool was not started, and no item was put into the destination,
    // which here is the temporary folder itself.
    EXPECT_FALSE(std::filesystem::exists(dir.file("ran")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("sms.db")));
}

TEST_F(BackupToolDriverTest, ManifestQuestionsUseTheirArguments)
{
    BackupToolDriver driver = makeDriver(fakeTool("exit 0"));
    struct Case {
        const char* entry;
        bool encrypted;
    };
    // The boolean true and the integer 1 count as encrypted. The integer 2, the string "1" and a
    // missing key do not.
    for (const Case& c : {Case{"<key>IsEncrypted</key><true/>", true}, Case{"<key>IsEncrypted</key><false/>", false},
                          Case{"<key>IsEncrypted</key><integer>1</integer>", true},
                          Case{"<key>IsEncrypted</key><integer>2</integer>", false},
                          Case{"<key>IsEncrypted</key><string>1</string>", false}, Case{"", false}}) {
        // Each pass overwrites the same manifest while the driver stays the same, so an answer
        // remembered from the previous pass would fail the next one.
        writeManifest("A", c.entry);
        EXPECT_EQ(driver.isBackupEncrypted(dir.file("root"), "A"), c.encrypted) << c.entry;
    }
    // The connected device (UDID) has no backup there, and the default folder has none of A.
    EXPECT_FALSE(driver.isBackupEncrypted(dir.file("root"), ""));
    // The loop ended with a manifest lacking the key. It has to say true again, or the false
    // expected from the default folder would prove nothing about which folder was read.
    writeManifest("A", "<key>IsEncrypted</key><true/>");
    EXPECT_FALSE(driver.isBackupEncrypted("", "A"));
    // An empty id stands for the connected device, looked up at the time of the call: the same
    // question was answered with false a moment ago.
    host.udid = "A";
    EXPECT_TRUE(driver.isBackupEncrypted(dir.file("root"), ""));

    EXPECT_TRUE(driver.backupExists(dir.file("root"), "A"));
    EXPECT_FALSE(driver.backupExists(dir.file("root"), "B"));
    EXPECT_FALSE(driver.backupExists("", "A"));
    EXPECT_EQ(driver.getBackupDate(dir.file("root"), "B"), 0);
    // A fixed file time shows that the backup's date comes from the manifest file's own time, not
    // from its contents or the current clock. A backup that does not exist gives 0.
    const utimbuf times{1300000000, 1300000000};
    ::utime(dir.file("root/A/Manifest.plist").c_str(), &times);
    EXPECT_EQ(driver.getBackupDate(dir.file("root"), "A"), 1300000000);

    // A folder by the manifest's name is no backup.
    std::filesystem::create_directories(dir.file("root/C/Manifest.plist"));
    // The path exists and, being a folder, has a time of its own, so both answers depend on the
    // check for a regular file.
    EXPECT_FALSE(driver.backupExists(dir.file("root"), "C"));
    EXPECT_EQ(driver.getBackupDate(dir.file("root"), "C"), 0);
}

TEST_F(BackupToolDriverTest, BackupRunsTheToolUnderTheSyncLock)
{
    bool ranBeforeUnlock = false;
    // The hook notes at the moment of unlocking whether the marker is there already. False means
    // the lock was released before the tool ran, true means it was held until the tool had
    // started. The second backup below overwrites the value.
    host.media->onUnlock = [&] { ranBeforeUnlock = toolRan(); };
    BackupToolDriver driver = makeDriver(fakeTool("exit 0"));

    // A device on USB: our lock is handed to the tool before it runs.
    ASSERT_TRUE(driver.backupDevice(dir.file("my root")));
    EXPECT_TRUE(driver.isBackupDone());
    EXPECT_EQ(toolArguments(),
              (std::vector<std::string>{"--backup", "--target", "UDID", "--root", dir.file("my root")}));
    EXPECT_FALSE(ranBeforeUnlock);
    // Whichever order was used, a finished backup leaves no lock, no syncing marker and no open
    // handle on the media.
    EXPECT_FALSE(host.media->locked);
    EXPECT_FALSE(host.media->syncingExists);
    EXPECT_EQ(host.media->openHandles, 0);

    // A simulated device: the lock is held while the tool runs.
    ::setenv("QUENBAR_SIMULATED_DEVICES", dir.file("devices").c_str(), 1);
    // The variable names a folder of simulated devices, and this entry carries the id of the
    // host's device, so the same "UDID" is now treated as simulated instead of being on USB.
    dir.write("devices/UDID/device.plist", "<plist version=\"1.0\"><dict/></plist>");
    // A marker left from the first backup would make the hook report that the tool had run even if
    // the lock were released too early.
    std::filesystem::remove(dir.file("ran"));
    ASSERT_TRUE(driver.backupDevice(""));
    EXPECT_EQ(toolArguments(), (std::vector<std::string>{"--backup", "--target", "UDID"}));
    EXPECT_TRUE(ranBeforeUnlock);
    EXPECT_FALSE(host.media->locked);
    EXPECT_FALSE(host.media->syncingExists);
    EXPECT_EQ(host.media->openHandles, 0);

    driver.clearBackupDone();
    EXPECT_FALSE(driver.isBackupDone());
}

// Whatever goes wrong, the user gets one code and one message, and the media is left unlocked with
// its handles closed. The cases differ in how far the driver gets: the first five stop before the
// tool is started.
TEST_F(BackupToolDriverTest, BackupFailures)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* tool; // null: the tool cannot be started
        bool toolRuns;
    };
    const std::vector<Case> cases = {
        {"lock held by the media player", [&] { host.media->lockedElsewhere = true; }, "exit 0", false},
        {"no lock file", [&] { host.media->lockFileExists = false; }, "exit 0", false},
        {"syncing marker refused", [&] { host.media->canCreateSyncing = false; }, "exit 0", false},
        {"no media partition", [&] { host.mediaAvailable = false; }, "exit 0", false},
        {"no device", [&] { host.udid.clear(); }, "exit 0", false},
        {"tool fails", [] {}, "exit 3", true},
        {"tool crashes", [] {}, "kill -SEGV $$", true},
        {"tool missing", [] {}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host clears the code, the message and the fake media of the previous case.
        // `arrange` has to follow it, since the assignment would wipe out what it sets. The
        // lambdas look up `host.media` when called, so they reach the new one.
        host = FakeBackupToolHost();
        c.arrange();
        // Removing a file that is not there is no error for this call, so cases in which the tool
        // did not run need no special treatment.
        std::filesystem::remove(dir.file("ran"));
        BackupToolDriver driver = makeDriver(c.tool ? fakeTool(c.tool) : dir.file("missing-tool"));
        EXPECT_FALSE(driver.backupDevice(dir.file("root")));
        EXPECT_EQ(host.code, iOSDeviceErrorBackup);
        EXPECT_EQ(host.message, kCannotGetData);
        EXPECT_FALSE(driver.isBackupDone());
        EXPECT_EQ(toolRan(), c.toolRuns);
        // With `lockedElsewhere` set it is another holder's lock that stands in the way. `locked`
        // stays false because the driver did not obtain one.
        EXPECT_FALSE(host.media->locked);
        EXPECT_FALSE(host.media->syncingExists);
        EXPECT_EQ(host.media->openHandles, 0);
    }
}

TEST_F(BackupToolDriverTest, ABackupRunCutByTheDeviceLeavingSaysSo)
{
    const std::string kDeviceLeft =
        "The device was disconnected during the backup. Connect it again to make a new backup.";
    BackupToolDriver::Settings settings;
    settings.toolPath = fakeTool("exit 1");
    // The session hears of the departure a moment after the tool ended: it is given the time.
    settings.departureWait = testsupport::kHangBound;
    settings.departurePoll = 1ms;
    BackupToolDriver driver(host, settings);
    // Starts as true so that the false checked at the end must have come from the driver.
    bool backedUp = true;
    std::thread run([&] { backedUp = driver.backupDevice(dir.file("root")); });
    // The marker shows that the backup is under way. Raising the connection count earlier could
    // let the driver take the new value as its starting point and see no departure.
    ASSERT_TRUE(testsupport::pollUntil([&] { return toolRan(); }, 1ms));
    // A count still differs after the device has returned, where a plain connected flag would look
    // unchanged.
    ++*host.connections; // gone and back again
    // The thread writes `backedUp` and the host's fields, so they are read only after it has
    // ended.
    run.join();
    EXPECT_FALSE(backedUp);
    EXPECT_EQ(host.code, iOSDeviceErrorBackup);
    EXPECT_EQ(host.message, kDeviceLeft);
    EXPECT_FALSE(driver.isBackupDone());
    EXPECT_FALSE(host.media->locked);
}

// The script exits with 3 for the blocked folders and the usable one alike, so the difference in
// message comes from looking at the folder, not from the tool.
TEST_F(BackupToolDriverTest, ABackupFolderThatCannotTakeFilesIsNamedWithWhatToDo)
{
    // Root writes through mode bits: a file where the folder should be shows it.
    const std::string blocker = dir.write("blocked", "a file");
    BackupToolDriver driver = makeDriver(fakeTool("exit 3"));
    // The file is first the backup folder itself, then an ancestor two levels up. The message
    // gives the folder asked for and, separately, the file that stands in its way, which in the
    // second case is a different path.
    for (const std::string& folder : {blocker, blocker + "/backups/Quenbar"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(driver.backupDevice(folder));
        EXPECT_EQ(host.code, iOSDeviceErrorBackup);
        EXPECT_EQ(host.message, "Quenbar cannot save the device's backup in " + folder + ": " + blocker +
                                    " is a file, not a folder. Move it away, then click Refresh to try again.");
    }
    // A folder that takes files: the failure is elsewhere, and said as before.
    EXPECT_FALSE(driver.backupDevice(dir.file("fine/new")));
    // "fine/new" does not exist beforehand, which alone is not taken as a folder that cannot hold
    // files.
    EXPECT_EQ(host.message, kCannotGetData);
    EXPECT_FALSE(driver.backupFoundDiskFull());

    // The tool found no room on the folder's disk: its reason, which names the disk, is told.
    BackupToolDriver lackingRoom = makeDriver(fakeTool(
        "echo 'quenbar-backup: cannot copy a file' >&2; echo 'quenbar-backup: The backup needs 45 MB on the disk "
        "mounted at /media/stick, which has 28 MB free.' >&2; exit 6"));
    EXPECT_FALSE(lackingRoom.backupDevice(dir.file("fine/new")));
    EXPECT_EQ(host.code, iOSDeviceErrorBackup);
    EXPECT_EQ(host.message, "Quenbar cannot save the device's backup in " + dir.file("fine/new") +
                                ": the disk is full. The backup needs 45 MB on the disk mounted at /media/stick, which "
                                "has 28 MB free. Free some space, then click Refresh to try again.");
    EXPECT_TRUE(lackingRoom.backupFoundDiskFull());
}

// The target is the connected device while the source names the backup, so one device's backup can
// be put on another. An empty root leaves out --root, as it does for extraction.
TEST_F(BackupToolDriverTest, RestoreRunsTheToolUnderTheSyncLockAndFailsWithoutIt)
{
    const std::string kCannotRestore = "Quenbar is not able to restore data. Make sure you are not syncing with iTunes "
                                       "at the same time or try to restart both your device and your computer.";
    BackupToolDriver driver = makeDriver(fakeTool("exit 0"));
    ASSERT_TRUE(driver.restoreFromBackup(dir.file("my root"), "OTHER", std::nullopt));
    EXPECT_EQ(toolArguments(), (std::vector<std::string>{"--target", "UDID", "--source", "OTHER", "--restore", "--root",
                                                         dir.file("my root")}));
    EXPECT_EQ(testsupport::TempDir::read(dir.file("stdin")), "");
    EXPECT_FALSE(host.media->locked);
    EXPECT_EQ(host.media->openHandles, 0);

    // An encrypted backup's password goes on the tool's standard input, never on its command line.
    ASSERT_TRUE(driver.restoreFromBackup("", "UDID", std::string("pass word")));
    EXPECT_EQ(toolArguments(),
              (std::vector<std::string>{"--target", "UDID", "--source", "UDID", "--restore", "--password-stdin"}));
    EXPECT_EQ(testsupport::TempDir::read(dir.file("stdin")), "pass word\n");

    for (const auto& [what, arrange, tool] : std::vector<std::tuple<std::string, std::function<void()>, std::string>>{
             {"lock held by the media player", [&] { host.media->lockedElsewhere = true; }, "exit 0"},
             {"tool fails", [] {}, "exit 1"}}) {
        SCOPED_TRACE(what);
        // Clears the lock state and errors of the previous case before `arrange` sets its own.
        host = FakeBackupToolHost();
        arrange();
        std::filesystem::remove(dir.file("ran"));
        BackupToolDriver failing = makeDriver(fakeTool(tool));
        EXPECT_FALSE(failing.restoreFromBackup("", "UDID", std::nullopt));
        // A failed restore shares its code with a failed backup, so only the message tells the two
        // apart.
        EXPECT_EQ(host.code, iOSDeviceErrorBackup);
        EXPECT_EQ(host.message, kCannotRestore);
        // The expectation hangs on the case's name: renaming "tool fails" in the list means
        // changing it here too.
        EXPECT_EQ(toolRan(), what == "tool fails");
        EXPECT_FALSE(host.media->locked);
    }
}

TEST_F(BackupToolDriverTest, LocalItemsFlattenFoldersAndNeverFollowLinks)
{
    LocalItems items(host);
    // Files lie at different depths, with a link to a folder outside the tree among them. Copying
    // should bring the three files to one level, and neither keep.txt nor the link itself.
    dir.write("src/Library/SMS/Parts/00/a.jpg", "a");
    dir.write("src/Library/SMS/Attachments/b.jpg", "b");
    dir.write("src/Library/top.txt", "t");
    dir.write("outside/keep.txt", "keep");
    std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("src/Library/SMS/link"));
    std::filesystem::create_directory(dir.file("dest"));

    ASSERT_TRUE(items.copyLocalItem(dir.file("src/Library"), dir.file("dest")));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("dest")))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no particular order, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "top.txt"}));

    // Removing the tree deletes the link inside it but not what it points to. The case below does
    // the same with a link given as the item itself.
    EXPECT_TRUE(items.removeLocalItem(dir.file("src")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("src")));
    EXPECT_EQ(testsupport::TempDir::read(dir.file("outside/keep.txt")), "keep");

    std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("link"));
    EXPECT_TRUE(items.removeLocalItem(dir.file("link")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("outside/keep.txt")));

    EXPECT_FALSE(items.copyLocalItem(dir.file("nothing"), dir.file("dest")));
    EXPECT_EQ(host.code, iOSDeviceErrorLocalPathInfo);
    EXPECT_EQ(host.message, "Can't get path (" + dir.file("nothing") + ") info.");

    // Trailing and doubled slashes are ignored, so "/a//b//" gives "b" and "Library/" gives
    // "Library". A path of slashes alone has no last component and gives an empty string.
    for (const auto& [path, last] : std::vector<std::pair<std::string, std::string>>{{"Library/SMS/sms.db", "sms.db"},
                                                                                     {"Library/", "Library"},
                                                                                     {"sms.db", "sms.db"},
                                                                                     {"/a//b//", "b"},
                                                                                     {"/", ""}})
        EXPECT_EQ(LocalItems::lastPathComponent(path), last) << path;
}
