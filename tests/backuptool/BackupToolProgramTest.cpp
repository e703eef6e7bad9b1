/*
 * Runs the backup tool as a process of its own and judges it by its exit status, its error output
 * and the files it leaves. One temporary folder per test serves as the backup root and also holds
 * the simulated devices and the output folder. The fixture announces the devices through the
 * environment, which the tool inherits, so they must be set up before runTool is called. Passwords
 * go in on standard input.
 */
#include "backuptool/BackupToolExit.h"
#include "backuptool/Mbdb.h"

#include "platform/ProcessRunner.h"
#include "support/HandBuiltBackup.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

using platform::ProcessRunner;

namespace {

// The program's path goes in front, so callers list only the options. Without an input the tool is
// given no password to read.
ProcessRunner::Result runTool(std::vector<std::string> arguments, std::optional<std::string> input = std::nullopt)
{
    arguments.insert(arguments.begin(), QUENBAR_BACKUP_TOOL);
    ProcessRunner::Options options;
    options.standardInput = std::move(input);
    // A tool that waits for something that does not come ends the test after a minute instead of
    // holding it up.
    options.timeout = std::chrono::seconds(60);
    return ProcessRunner::run(arguments, options);
}

int exitCode(BackupToolExit status)
{
    return static_cast<int>(status);
}

// GoogleTest makes a new fixture object for each test, so every test starts with an empty folder
// of its own.
class BackupToolProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("QUENBAR_SIMULATED_DEVICES", dir.file("devices").c_str(), 1);
        ::mkdir(dir.file("out").c_str(), 0755);
    }
    // The variable belongs to the whole test process; left set, it would point later tests at a
    // folder that is gone.
    void TearDown() override { ::unsetenv("QUENBAR_SIMULATED_DEVICES"); }

    // Gives the arguments for taking one item out of backup U. A caller that has a password adds
    // --password-stdin itself.
    std::vector<std::string> extraction(const std::string& domain, const std::string& item)
    {
        return {"--target", "U",      "--domain", domain,     "--extract",
                item,       "--root", dir.path(), "--output", dir.file("out")};
    }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(BackupToolProgramTest, ExtractionExitStatuses)
{
    // Taking out Library/x also takes in its record Library/x/../../y, which from out/x would lead
    // to a "y" beside the output folder.
    testsupport::HandBuiltBackup::write(
        dir.path(), "U", {{"HomeDomain", "Library/SMS/sms.db", "sms"}, {"HomeDomain", "Library/x/../../y", "z"}},
        std::string("right"));
    struct Case {
        const char* item;
        std::optional<std::string> password;
        BackupToolExit status;
    };
    // The newline after "right" is not part of the password. Giving no password has the same
    // status as giving a wrong one, while an item the backup lacks is told apart from one that
    // must not be written.
    for (const Case& c : {Case{"Library/SMS/sms.db", std::string("right\n"), BackupToolExit::Success},
                          Case{"Library/SMS/sms.db", std::string("wrong"), BackupToolExit::PasswordRefused},
                          Case{"Library/SMS/sms.db", std::nullopt, BackupToolExit::PasswordRefused},
                          Case{"Library/Notes/notes.sqlite", std::string("right"), BackupToolExit::NotFound},
                          Case{"Library/x", std::string("right"), BackupToolExit::Failure}}) {
        SCOPED_TRACE(c.item);
        std::vector<std::string> arguments = extraction("HomeDomain", c.item);
        if (c.password)
            arguments.push_back("--password-stdin");
        const auto result = runTool(arguments, c.password);
        EXPECT_EQ(result.exitCode, exitCode(c.status)) << result.standardError;
        // Checks both directions: a failure has to say something, and a success has to stay
        // silent.
        EXPECT_EQ(result.standardError.empty(), c.status == BackupToolExit::Success) << result.standardError;
    }
    EXPECT_EQ(testsupport::TempDir::read(dir.file("out/sms.db")), "sms");
    EXPECT_FALSE(std::filesystem::exists(dir.file("y")));
}

TEST_F(BackupToolProgramTest, RefusesCommandLinesItDoesNotTake)
{
    // Among these are a password given as an argument, a target that would leave the root, an
    // option without its value, an unknown option, and pairs of actions that exclude each other.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--target", "U", "--domain", "HomeDomain", "--extract", "a", "--password", "pw"},
          std::vector<std::string>{"--backup"}, std::vector<std::string>{"--backup", "--target", "../U"},
          std::vector<std::string>{"--backup", "--target", "U", "--extract", "a"},
          std::vector<std::string>{"--target", "U", "--domain", "HomeDomain"},
          std::vector<std::string>{"--target", "U", "--root"},
          std::vector<std::string>{"--target", "U", "--frobnicate"},
          std::vector<std::string>{"--backup", "--restore", "--target", "U"},
          std::vector<std::string>{"--restore", "--target", "U", "--domain", "HomeDomain"}}) {
        const auto result = runTool(arguments);
        // The last argument stands in for a case name when the check fails.
        EXPECT_EQ(result.exitCode, exitCode(BackupToolExit::Usage)) << arguments.back();
        EXPECT_NE(result.standardError.find("usage:"), std::string::npos);
    }
}

TEST_F(BackupToolProgramTest, SimulatedDeviceBackupRoundTrip)
{
    // The device asks for encrypted backups and its password holds a space, so the password has to
    // pass through whole.
    dir.write("devices/U/device.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>DeviceName</key><string>Phone</string>"
              "<key>BackupEncrypted</key><true/><key>BackupPassword</key><string>se cret</string></dict></plist>");
    dir.write("devices/U/BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
    dir.write("devices/U/BackupSource/WirelessDomain/Library/CallHistory/call_history.db", "calls");
    std::filesystem::create_symlink("/etc/passwd", dir.file("devices/U/BackupSource/HomeDomain/Library/link"));

    const auto backup = runTool({"--backup", "--target", "U", "--root", dir.path()});
    ASSERT_EQ(backup.exitCode, 0) << backup.standardError;
    // The long name is the data file of HomeDomain's Library/SMS/sms.db, spelled out so that the
    // check does not depend on the code that computes it.
    for (const char* file :
         {"Manifest.plist", "Manifest.mbdb", "Info.plist", "Status.plist", "3d0d7e5fb2ce288813306e4d4636395e047a3d28"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.file(std::string("U/") + file))) << file;
    // Encrypted on disk.
    EXPECT_NE(testsupport::TempDir::read(dir.file("U/3d0d7e5fb2ce288813306e4d4636395e047a3d28")), "messages");

    auto arguments = extraction("WirelessDomain", "Library/CallHistory/call_history.db");
    arguments.push_back("--password-stdin");
    const auto extracted = runTool(arguments, std::string("se cret"));
    ASSERT_EQ(extracted.exitCode, 0) << extracted.standardError;
    EXPECT_EQ(testsupport::TempDir::read(dir.file("out/call_history.db")), "calls");
    // The link was not backed up.
    arguments = extraction("HomeDomain", "Library/link");
    arguments.push_back("--password-stdin");
    // The link is neither stored as a link nor followed to the file it points at, so its path is
    // simply unknown to the backup.
    EXPECT_EQ(runTool(arguments, std::string("se cret")).exitCode, exitCode(BackupToolExit::NotFound));
}

TEST_F(BackupToolProgramTest, AnUnfinishedBackupLeavesTheEarlierOneAsItWas)
{
    testsupport::HandBuiltBackup::write(dir.path(), "U", {{"HomeDomain", "a", "old"}});
    dir.write("devices/U/device.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    dir.write("devices/U/BackupSource/HomeDomain/a", "new");
    dir.write("devices/U/BackupSource/HomeDomain/b", "new");
    // A folder where the backup must write the data file of HomeDomain-b:
    // the run stops there, once it has written that of HomeDomain-a.
    std::filesystem::create_directory(dir.file("U/" + backupformat::Mbdb::fileNameFor("HomeDomain", "b")));
    // Taken after the blocking folder was made, so the comparison below includes it and still has
    // to match exactly.
    const auto before = testsupport::TempDir::tree(dir.file("U"));

    const auto backup = runTool({"--backup", "--target", "U", "--root", dir.path()});
    EXPECT_EQ(backup.exitCode, exitCode(BackupToolExit::Failure));
    EXPECT_FALSE(backup.standardError.empty());
    EXPECT_EQ(testsupport::TempDir::tree(dir.file("U")), before);
    // The tree being equal is not all: the earlier backup must also still extract, and give "old"
    // although the run had already written the new data of the same file.
    ASSERT_EQ(runTool(extraction("HomeDomain", "a")).exitCode, 0);
    EXPECT_EQ(testsupport::TempDir::read(dir.file("out/a")), "old");
    // Nothing of the run is left beside the backup.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(BackupToolProgramTest, BackupOfADeviceThatIsNotThereFailsAndKeepsTheEarlierBackup)
{
    // Not a simulated device: the backup goes to idevicebackup2, which finds no such device.
    testsupport::HandBuiltBackup::write(dir.path(), "absent-device", {{"HomeDomain", "a", "old"}});
    const auto backup = runTool({"--backup", "--target", "absent-device", "--root", dir.path()});
    EXPECT_EQ(backup.exitCode, exitCode(BackupToolExit::Failure));
    EXPECT_FALSE(backup.standardError.empty());
    EXPECT_TRUE(std::filesystem::exists(dir.file("absent-device/Manifest.plist")));
}

TEST_F(BackupToolProgramTest, TheRestorePasswordReachesIdevicebackup2OnNoCommandLine)
{
    // A stand-in for idevicebackup2 that notes its arguments, what its prompt
    // would read and its environment's password, then ends as told.
    const std::string script = "#!/bin/sh\ncd '" + dir.path() +
                               "'\n"
                               "printf '%s\\n' \"$@\" > args\n"
                               "cat > stdin\n"
                               "printf '%s' \"$BACKUP_PASSWORD\" > environment\n"
                               "exit \"$(cat status)\"\n";
    // The script needs its execute bit, set on the next line, before it can be started by name.
    const std::string fake = dir.write("tools/idevicebackup2", script);
    ::chmod(fake.c_str(), 0755);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (dir.file("tools") + ":" + path).c_str(), 1);
    testsupport::HandBuiltBackup::write(dir.path(), "R", {{"HomeDomain", "a", "secret"}}, std::string("pass word"));

    struct Case {
        std::string password;
        const char* status;
        const char* said; // in the error, when it fails
    };
    // The second password holds a letter outside ASCII, as two UTF-8 bytes. It is still handed on,
    // and only after idevicebackup2 has failed does the error mention printable ASCII.
    for (const Case& c : {Case{"pass word", "0", ""}, Case{"p\xC3\xA4ss", "1", "printable ASCII"}}) {
        SCOPED_TRACE(c.password);
        // The script ends with the number in this file, so each case decides how the restore turns
        // out.
        dir.write("status", c.status);
        const auto result = runTool({"--target", "R", "--restore", "--root", dir.path(), "--password-stdin"},
                                    c.password + "\n");
        EXPECT_EQ(result.succeeded(), std::string(c.status) == "0") << result.standardError;
        EXPECT_NE(result.standardError.find(c.said), std::string::npos) << result.standardError;
        const std::string arguments = testsupport::TempDir::read(dir.file("args"));
        EXPECT_EQ(arguments.find(c.password), std::string::npos) << arguments;
        // The arguments were noted one to a line. Only the start is compared, because what follows
        // ".staging-R-" in the folder's name is left open.
        EXPECT_EQ(arguments.rfind("-u\nR\n-s\nR\n-i\nrestore\n--system\n--remove\n" + dir.path() + "/.staging-R-", 0),
                  0u)
            << arguments;
        // The password arrives twice: on standard input with the newline that ends a prompt's
        // answer, and in the environment without one.
        EXPECT_EQ(testsupport::TempDir::read(dir.file("stdin")), c.password + "\n");
        EXPECT_EQ(testsupport::TempDir::read(dir.file("environment")), c.password);
        // It read a copy of the backup of its own, gone with it.
        const std::string copy = arguments.substr(arguments.rfind('\n', arguments.size() - 2) + 1);
        // The copy's folder is the last argument. The search for the newline before it starts
        // ahead of the final one, which is then cut off here so that the bare path is left.
        EXPECT_FALSE(std::filesystem::exists(copy.substr(0, copy.size() - 1)));
    }
    ::setenv("PATH", path.c_str(), 1);
}

TEST_F(BackupToolProgramTest, BackupIndexedByManifestDbIsToldApart)
{
    struct Case {
        const char* version;
        bool hasMbdb;
        BackupToolExit status;
    };
    // A newer backup that says it is encrypted must not be taken for a password question.
    for (const Case& c : {Case{"<string>10.0</string>", false, BackupToolExit::NewerFormat},
                          Case{"<integer>12</integer>", false, BackupToolExit::NewerFormat},
                          Case{"<string>9.1</string>", false, BackupToolExit::Failure},
                          Case{"<string>10.0</string>", true, BackupToolExit::Failure}}) {
        SCOPED_TRACE(std::string(c.version) + (c.hasMbdb ? " with Manifest.mbdb" : ""));
        // Cleared for each case, so that no Manifest.mbdb stays behind to change the next answer.
        std::filesystem::remove_all(dir.file("U"));
        // It claims to be encrypted but has no keybag, so the format has to be recognised before
        // the tool looks for keys.
        dir.write("U/Manifest.plist", std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                  "<key>IsEncrypted</key><true/><key>Version</key>") +
                                          c.version + "</dict></plist>");
        dir.write("U/Manifest.db", "SQLite format 3");
        if (c.hasMbdb)
            dir.write("U/Manifest.mbdb", "mbdb");
        const auto result = runTool(extraction("HomeDomain", "Library/SMS/sms.db"), std::string("pw"));
        EXPECT_EQ(result.exitCode, exitCode(c.status)) << result.standardError;
        EXPECT_FALSE(result.standardError.empty());
    }
}
