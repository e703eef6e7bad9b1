// A run's backup takes the last complete backup's place only when it holds
// every file its manifests list, whole: on a full disk idevicebackup2 leaves
// files empty or cut short and still reports success.
#include "backuptool/BackupCompleteness.h"
#include "backuptool/BackupWriter.h"
#include "backuptool/Mbdb.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

using backupformat::BackupCompleteness;
using backupformat::BackupWriter;
using backupformat::Mbdb;
using testsupport::TempDir;

namespace {

// A data file lies in the backup folder under a name hashed from its domain and path, so the cases
// below find the file to damage by computing the same name.
const std::string kMessagesData = Mbdb::fileNameFor("HomeDomain", "Library/SMS/sms.db");
const std::string kEmptyData = Mbdb::fileNameFor("HomeDomain", "Library/empty.plist");

// A backup of three files as the program writes one: a short one, an empty
// one and one of whole cipher blocks (encrypted, padding adds a block to it).
std::string writeThreeFileBackup(TempDir& dir, const std::optional<std::string>& password)
{
    const std::string folder = dir.file("U");
    BackupWriter writer(folder, "U", password, {});
    std::string error;
    // These are EXPECT checks, not ASSERT ones, because ASSERT needs a function that returns void
    // and this one returns the folder.
    EXPECT_TRUE(writer.begin(error)) << error;
    struct stat info {};
    // Only the first element spells out the pair type; the braced ones after it take theirs from
    // it.
    for (const auto& [path, contents] : {std::pair<std::string, std::string>{"Library/SMS/sms.db", "messages"},
                                         {"Library/empty.plist", ""},
                                         {"Library/blocks.db", std::string(4096, 'b')}}) {
        const std::string source = dir.write("source/" + path, contents);
        EXPECT_TRUE(writer.addFile("HomeDomain", path, source, error)) << error;
    }
    ::stat(dir.file("source").c_str(), &info);
    // The directory adds a fourth record to the manifest, yet the errors below speak of 3 files:
    // only regular files are counted. Its info comes from the source folder, which exists by now
    // because the loop wrote into it.
    writer.addDirectory("HomeDomain", "Library", info);
    EXPECT_TRUE(writer.finish(error)) << error;
    return folder;
}

} // namespace

TEST(BackupCompleteness, ABackupIsCompleteOnlyWithEveryListedFileWholeAndItsManifestsReadable)
{
    struct Case {
        const char* name;
        // Runs on a finished backup and gets its folder, so a case changes just what it names.
        std::function<void(const std::string& folder)> damage;
        // In the error; empty where the backup is complete.
        std::string said;
    };
    const Case cases[] = {
        {"as written", [](const std::string&) {}, ""},
        {"the empty file's data left out", [](const std::string& f) { std::filesystem::remove(f + "/" + kEmptyData); },
         ""},
        {"a data file left empty",
         [](const std::string& f) { std::filesystem::resize_file(f + "/" + kMessagesData, 0); },
         "1 of its 3 files are missing or not whole; first the data of HomeDomain-Library/SMS/sms.db, " +
             kMessagesData + " holds 0 bytes instead of "},
        {"a data file one byte short",
         [](const std::string& f) {
             // The length is taken from the file itself because it differs between the two runs:
             // "messages" is 8 bytes plain and 16 once padded and encrypted.
             std::filesystem::resize_file(f + "/" + kMessagesData,
                                          std::filesystem::file_size(f + "/" + kMessagesData) - 1);
         },
         "HomeDomain-Library/SMS/sms.db, " + kMessagesData + " holds "},
        {"a data file missing", [](const std::string& f) { std::filesystem::remove(f + "/" + kMessagesData); },
         kMessagesData + " is missing"},
        {"every data file empty",
         [](const std::string& f) {
             // Truncating neither adds nor removes entries, so it is fine to do while the folder
             // is being listed. The expected text leaves out the count, since in a plain backup
             // the empty file is still whole at 0 bytes.
             for (const auto& entry : std::filesystem::directory_iterator(f))
                 if (Mbdb::isDataFileName(entry.path().filename().string()))
                     std::filesystem::resize_file(entry.path(), 0);
         },
         "of its 3 files are missing or not whole"},
        {"Manifest.plist empty", [](const std::string& f) { std::filesystem::resize_file(f + "/Manifest.plist", 0); },
         "Manifest.plist does not read"},
        {"Manifest.mbdb empty", [](const std::string& f) { std::filesystem::resize_file(f + "/Manifest.mbdb", 0); },
         "Manifest.mbdb"},
        {"Status.plist empty", [](const std::string& f) { std::filesystem::resize_file(f + "/Status.plist", 0); },
         "Status.plist does not read"},
        {"Info.plist empty", [](const std::string& f) { std::filesystem::resize_file(f + "/Info.plist", 0); },
         "Info.plist does not read"},
        // Its index is not read here: the manifests are what can be checked.
        {"indexed by Manifest.db, as from iOS 10",
         [](const std::string& f) {
             // With Manifest.mbdb gone and a Version of 10.0 the folder passes for the newer kind.
             // The Manifest.db written here is a bare header text, no database, so the check can
             // only succeed without opening it.
             std::filesystem::remove(f + "/Manifest.mbdb");
             std::ofstream(f + "/Manifest.db") << "SQLite format 3";
             std::ofstream(f + "/Manifest.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                     "<key>Version</key><string>10.0</string></dict></plist>";
         },
         ""},
    };
    for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>("pw")})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(password ? "encrypted, " : "plain, ") + c.name);
            // Each case gets a new folder, so no damage carries over to the next one.
            TempDir dir;
            const std::string folder = writeThreeFileBackup(dir, password);
            c.damage(folder);
            std::string error;
            EXPECT_EQ(BackupCompleteness::check(folder, error), c.said.empty()) << error;
            // An empty text is found at position 0 of any string, so for complete backups this
            // line asks nothing and the one above decides.
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
        }
}
