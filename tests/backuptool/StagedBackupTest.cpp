// A backup run works in a copy of the device's last complete backup, which
// takes the backup's place in one step once the run completes.
#include "backuptool/StagedBackup.h"
#include "backuptool/BackupFolderLock.h"
#include "backuptool/Mbdb.h"

#include "platform/AtomicFile.h"
#include "support/HandBuiltBackup.h"
#include "support/LockFaults.h"
#include "support/TempDir.h"
#include "support/WriteFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using backupformat::BackupFolderLock;
using backupformat::Mbdb;
using backupformat::StagedBackup;
using testsupport::LockFaults;
using testsupport::TempDir;

namespace {

const std::string kSms = Mbdb::fileNameFor("HomeDomain", "Library/SMS/sms.db");
const std::string kNotes = Mbdb::fileNameFor("HomeDomain", "Library/Notes/notes.sqlite");

// Writes a file at `path`, making its folders.
void put(const std::string& path, const std::string& contents)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A complete backup of device "U" in `root`, with what idevicebackup2 keeps
// beside the manifests and a folder a run left in it.
void writeBackup(const std::string& root)
{
    testsupport::HandBuiltBackup::write(
        root, "U",
        {{"HomeDomain", "Library/SMS/sms.db", "messages"}, {"HomeDomain", "Library/Notes/notes.sqlite", "notes"}});
    put(root + "/U/Info.plist", "info of the last backup");
    put(root + "/U/Status.plist", "status of the last backup");
    put(root + "/U/Snapshot/" + kNotes, "notes in a folder");
}

void overwrite(const std::string& path, const std::string& contents)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(fd);
}

// Writes into the copy `folder` as idevicebackup2 does during a backup: a file
// received replaces the earlier one (removed, then written), Info.plist is
// written in place, and an item copied by the device over an existing name
// (the manifest, a file in a folder) is written into that file.
void writeAsARun(const std::string& folder)
{
    ASSERT_EQ(::unlink((folder + "/" + kSms).c_str()), 0);
    put(folder + "/" + kSms, "newer messages");
    put(folder + "/" + Mbdb::fileNameFor("HomeDomain", "Library/new.db"), "new");
    overwrite(folder + "/Info.plist", "info of this run");
    overwrite(folder + "/Manifest.mbdb", "manifest copied by the device");
    overwrite(folder + "/Snapshot/" + kNotes, "copied over");
}

// The names in `folder` that are neither the device's backup nor anything else it keeps.
std::vector<std::string> leftovers(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".staging-"))
            names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST(StagedBackupTest, TheBackupStaysAsItWasUntilTheCompletedCopyTakesItsPlace)
{
    struct Layout {
        const char* name;
        // The backups folder as the program names it, and where the device's backup really is.
        const char* root;
        const char* place;
        // Links made before the backup: where each stands, and what it holds.
        std::vector<std::pair<const char*, const char*>> links;
        // Where the device's link would lead if its ".." were taken from the
        // path as written: a backup that no reader looks at, which stays as it is.
        const char* decoy;
    };
    const Layout layouts[] = {
        {"the device's folder itself", "Backup", "Backup", {}, nullptr},
        // Kept, and the copy made beside its target.
        {"the device's folder a link", "Backup", "elsewhere", {{"Backup/U", "../elsewhere/U"}}, nullptr},
        // A ".." after a folder reached through a link leads out of the folder it leads to.
        {"the backups folder a link, the device's a link with \"..\", and a backup where that \"..\" would lead "
         "from the path as written",
         "home/Backup",
         "real/elsewhere",
         {{"home/Backup", "../real/Backup"}, {"real/Backup/U", "../elsewhere/U"}},
         "home/elsewhere"},
        {"the same with nothing there",
         "home/Backup",
         "real/elsewhere",
         {{"home/Backup", "../real/Backup"}, {"real/Backup/U", "../elsewhere/U"}},
         nullptr},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TempDir dir;
        const std::string root = dir.file(layout.root);
        const std::string place = dir.file(layout.place);
        const bool linked = !layout.links.empty();
        writeBackup(place);
        for (const auto& [at, target] : layout.links) {
            std::filesystem::create_directories(std::filesystem::path(dir.file(at)).parent_path());
            std::filesystem::create_directory_symlink(target, dir.file(at));
        }
        std::map<std::string, std::string> decoy;
        if (layout.decoy) {
            put(dir.file(layout.decoy) + "/U/Manifest.plist", "no reader's");
            decoy = TempDir::tree(dir.file(layout.decoy));
        }
        const auto before = TempDir::tree(root + "/U");
        ASSERT_EQ(before.size(), 8u);

        // A run that does not complete: nothing it wrote shows, and its copy goes.
        {
            StagedBackup run(root, "U");
            std::string error;
            ASSERT_TRUE(run.begin(error)) << error;
            EXPECT_EQ(TempDir::tree(run.root() + "/U"), before);
            writeAsARun(run.root() + "/U");
            EXPECT_EQ(TempDir::tree(root + "/U"), before);
        }
        EXPECT_EQ(TempDir::tree(root + "/U"), before);
        EXPECT_TRUE(leftovers(place).empty());

        std::map<std::string, std::string> written;
        {
            StagedBackup run(root, "U");
            std::string error;
            ASSERT_TRUE(run.begin(error)) << error;
            writeAsARun(run.root() + "/U");
            written = TempDir::tree(run.root() + "/U");
            ASSERT_TRUE(run.commit(error)) << error;
        }
        EXPECT_EQ(TempDir::tree(root + "/U"), written);
        EXPECT_EQ(written.at(kSms), "newer messages");
        EXPECT_TRUE(leftovers(place).empty());
        EXPECT_EQ(std::filesystem::is_symlink(root + "/U"), linked);
        if (layout.decoy) {
            EXPECT_EQ(TempDir::tree(dir.file(layout.decoy)), decoy);
        }
    }
}

TEST(StagedBackupTest, AReaderKeepsTheBackupItOpenedWholeUntilItIsDone)
{
    TempDir dir;
    const std::string root = dir.file("Backup");
    writeBackup(root);
    const std::string mbdb = TempDir::read(root + "/U/Manifest.mbdb");
    std::string error;
    std::optional<backupformat::FileIo::Fd> reader = BackupFolderLock::openForReading(root + "/U", error);
    ASSERT_TRUE(reader->valid()) << error;

    {
        StagedBackup run(root, "U");
        ASSERT_TRUE(run.begin(error)) << error;
        writeAsARun(run.root() + "/U");
        ASSERT_TRUE(run.commit(error)) << error;
    }
    EXPECT_EQ(TempDir::read(root + "/U/Manifest.mbdb"), "manifest copied by the device");
    // The reader still reads the backup it opened, every file of it.
    std::string bytes;
    ASSERT_TRUE(platform::readWholeFile(reader->get(), "Manifest.mbdb", bytes, 1 << 20, &error)) << error;
    EXPECT_EQ(bytes, mbdb);
    ASSERT_TRUE(platform::readWholeFile(reader->get(), "Info.plist", bytes, 1 << 20, &error)) << error;
    EXPECT_EQ(bytes, "info of the last backup");
    EXPECT_EQ(leftovers(root).size(), 1u);

    // Once it is done, the next run removes what was replaced.
    reader.reset();
    StagedBackup next(root, "U");
    ASSERT_TRUE(next.begin(error)) << error;
    EXPECT_EQ(leftovers(root), std::vector<std::string>{std::filesystem::path(next.root()).filename().string()});
    EXPECT_EQ(TempDir::tree(next.root() + "/U"), TempDir::tree(root + "/U"));
}

TEST(StagedBackupTest, WhatACrashedRunLeftIsClearedAndAnInterruptedSwapCompleted)
{
    TempDir dir;
    const std::string root = dir.file("Backup");
    writeBackup(root);
    const auto complete = TempDir::tree(root + "/U");

    // A run that crashed before its copy was complete; another still at work, which is left alone.
    put(root + "/.staging-U-a1b2c3/U/" + kSms, "part of a run");
    StagedBackup running(root, "U");
    std::string error;
    ASSERT_TRUE(running.begin(error)) << error;
    EXPECT_EQ(leftovers(root), std::vector<std::string>{std::filesystem::path(running.root()).filename().string()});
    EXPECT_EQ(TempDir::tree(root + "/U"), complete);

    // A crash between moving the backup aside and the new one in, where
    // folders cannot be exchanged: the new one is complete and goes in place.
    put(root + "/.staging-U-d4e5f6/.replacing", "");
    std::filesystem::rename(root + "/U", root + "/.staging-U-d4e5f6/.previous");
    put(root + "/.staging-U-d4e5f6/U/Manifest.plist", "the new backup");
    // A leftover of device "U-d4e5f6" is not this device's.
    put(root + "/.staging-U-d4e5f6-a1b2c3/U-d4e5f6/Manifest.plist", "another device's");
    StagedBackup next(root, "U");
    ASSERT_TRUE(next.begin(error)) << error;
    EXPECT_EQ(TempDir::tree(root + "/U"), (std::map<std::string, std::string>{{"Manifest.plist", "the new backup"}}));
    EXPECT_TRUE(std::filesystem::exists(root + "/.staging-U-d4e5f6-a1b2c3/U-d4e5f6/Manifest.plist"));
    EXPECT_FALSE(std::filesystem::exists(root + "/.staging-U-d4e5f6"));
    EXPECT_TRUE(std::filesystem::exists(running.root()));

    ASSERT_TRUE(running.commit(error)) << error;
    EXPECT_EQ(TempDir::tree(root + "/U"), complete);
}

TEST(StagedBackupTest, WhereFoldersCannotBeExchangedTheCopyIsMovedIn)
{
    TempDir dir;
    // bindfs exchanges no folders in one rename.
    const testsupport::WriteFolder fuse(testsupport::FolderKind::Fuse, dir.path());
    if (fuse.path().empty())
        GTEST_SKIP() << fuse.skipReason();
    const std::string root = fuse.file("Backup");
    std::string error;
    for (const char* made : {"the first backup", "the next one"}) {
        SCOPED_TRACE(made);
        const auto before = TempDir::tree(root + "/U");
        {
            StagedBackup cut(root, "U");
            ASSERT_TRUE(cut.begin(error)) << error;
            put(cut.root() + "/U/Manifest.plist", "a cut run's");
        }
        EXPECT_EQ(TempDir::tree(root + "/U"), before);

        StagedBackup run(root, "U");
        ASSERT_TRUE(run.begin(error)) << error;
        EXPECT_EQ(TempDir::tree(run.root() + "/U"), before);
        put(run.root() + "/U/Manifest.plist", made);
        const auto written = TempDir::tree(run.root() + "/U");
        ASSERT_TRUE(run.commit(error)) << error;
        EXPECT_EQ(TempDir::tree(root + "/U"), written);
    }
    EXPECT_TRUE(leftovers(root).empty());
}

// Where the file system gives no lock, or an exclusive one only on a file
// open for writing (NFS, where a folder cannot be opened so), backups are
// still read and made: a reader reads the backup it opened whole, and a run
// holds its copy through a lock file. Nobody can then be seen reading the
// backup replaced: it stays until it has stood replaced for a day, when the
// next run removes it; a run under way is never cleared away.
TEST(StagedBackupTest, WhereLocksFailBackupsAreReadAndMadeAndWhatWasReplacedGoesADayLater)
{
    for (const auto kind : LockFaults::failing()) {
        SCOPED_TRACE(LockFaults::name(kind));
        TempDir dir;
        const std::string root = dir.file("Backup");
        writeBackup(root);
        const std::string mbdb = TempDir::read(root + "/U/Manifest.mbdb");
        const LockFaults faults(kind);
        std::string error;
        std::optional<backupformat::FileIo::Fd> reader = BackupFolderLock::openForReading(root + "/U", error);
        ASSERT_TRUE(reader->valid()) << error;

        std::string replaced;
        {
            StagedBackup run(root, "U");
            ASSERT_TRUE(run.begin(error)) << error;
            writeAsARun(run.root() + "/U");
            ASSERT_TRUE(run.commit(error)) << error;
            replaced = run.root();
        }
        EXPECT_EQ(TempDir::read(root + "/U/Manifest.mbdb"), "manifest copied by the device");
        std::string bytes;
        ASSERT_TRUE(platform::readWholeFile(reader->get(), "Manifest.mbdb", bytes, 1 << 20, &error)) << error;
        EXPECT_EQ(bytes, mbdb);
        reader.reset();
        const std::string replacedName = std::filesystem::path(replaced).filename().string();
        EXPECT_EQ(leftovers(root), std::vector<std::string>{replacedName});

        // The next run, begun while the replaced backup is recent, leaves it.
        StagedBackup running(root, "U");
        ASSERT_TRUE(running.begin(error)) << error;
        const std::string runningName = std::filesystem::path(running.root()).filename().string();
        std::vector<std::string> both = {replacedName, runningName};
        std::sort(both.begin(), both.end());
        std::vector<std::string> found = leftovers(root);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, both);

        // A day later another run removes it, and leaves the one under way.
        ASSERT_TRUE(LockFaults::dateBack(replaced));
        StagedBackup next(root, "U");
        ASSERT_TRUE(next.begin(error)) << error;
        EXPECT_FALSE(std::filesystem::exists(replaced));
        EXPECT_TRUE(std::filesystem::exists(running.root() + "/U/Manifest.mbdb"));
        ASSERT_TRUE(next.commit(error)) << error;
        EXPECT_EQ(TempDir::tree(root + "/U"), TempDir::tree(running.root() + "/U"));
    }
}
