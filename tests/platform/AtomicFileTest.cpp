#include "platform/AtomicFile.h"
#include "platform/AtomicFileWriter.h"

#include "support/FileSizeLimit.h"
#include "support/LockFaults.h"
#include "support/TempDir.h"
#include "support/Umask.h"
#include "support/WriteFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::AtomicFileWriter;
using platform::moveFileAtomically;
using platform::readWholeFile;
using platform::writeFileAtomically;
using testsupport::FolderKind;
using testsupport::LockFaults;
using testsupport::TempDir;
using testsupport::WriteFolder;

namespace {

namespace fs = std::filesystem;

constexpr auto modeOf = testsupport::Umask::permissionsOf;

// Every writer test runs on each kind of file system a file lands on here.
class AtomicFileWrites : public ::testing::TestWithParam<FolderKind> {
protected:
    void SetUp() override
    {
        if (folder.path().empty())
            GTEST_SKIP() << folder.skipReason();
    }

    TempDir dir;
    WriteFolder folder{GetParam(), dir.path()};
};

INSTANTIATE_TEST_SUITE_P(FileSystems, AtomicFileWrites, ::testing::ValuesIn(testsupport::allFolderKinds()),
                         [](const auto& info) { return testsupport::folderKindName(info.param); });

} // namespace

TEST_P(AtomicFileWrites, ReplacesContentAndKeepsPermissionsNewFilesFollowTheUmask)
{
    const testsupport::Umask mask(027);
    const std::string path = folder.write("a.txt", "old");
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(writeFileAtomically(path, "new content", 11));
    EXPECT_EQ(TempDir::read(path), "new content");
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(writeFileAtomically(folder.file("new.txt"), "new", 3));
    EXPECT_EQ(modeOf(folder.file("new.txt")), 0640u);
    // No temporary file is left beside them.
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"a.txt", "new.txt"}));
}

TEST_P(AtomicFileWrites, FailureLeavesTheOldFileAndSaysWhy)
{
    const std::string path = folder.write("a.txt", "old");
    std::string error;
    {
        testsupport::FileSizeLimit full(16); // the disk fills up after 16 bytes
        EXPECT_FALSE(writeFileAtomically(path, std::string(100, 'x').data(), 100, &error));
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(TempDir::read(path), "old");
    EXPECT_FALSE(writeFileAtomically(folder.file("a.txt/inside"), "x", 1, &error)); // parent is a file
    EXPECT_EQ(folder.entries(), std::set<std::string>{"a.txt"});                    // the partial file is gone
}

// Where the file system gives no lock, or an exclusive one only on a file
// open for writing (NFS), writers still write under work names of their own,
// and a sweep still removes what killed writers left: at once where it can
// take their lock, else once it has stood unchanged for a day; never what a
// writer holds.
TEST(AtomicFile, WhereLocksFailWritersWriteAndASweepTakesOnlyWhatWasLeft)
{
    for (const auto kind : LockFaults::failing()) {
        const bool takenAtOnce = LockFaults::locksFilesOpenForWriting(kind);
        SCOPED_TRACE(LockFaults::name(kind));
        TempDir dir;
        const WriteFolder folder(FolderKind::NoUnnamedFiles, dir.path());
        const LockFaults faults(kind);
        AtomicFileWriter writing(folder.file("writing.bin"), AtomicFileWriter::Existing::Keep);
        ASSERT_TRUE(writing.open()) << writing.error();
        ASSERT_TRUE(writing.write("first half ", 11));
        const std::set<std::string> held = folder.entries();
        ASSERT_EQ(held.size(), 1u);
        const std::string killed = platform::newWorkFileName();
        folder.write(killed, "left by a writer that was killed");

        platform::removeAbandonedWorkFiles(folder.path());
        std::set<std::string> expected = held;
        if (!takenAtOnce)
            expected.insert(killed);
        EXPECT_EQ(folder.entries(), expected);

        // A day later.
        if (!takenAtOnce) {
            ASSERT_TRUE(LockFaults::dateBack(folder.file(killed)));
            platform::removeAbandonedWorkFiles(folder.path());
            EXPECT_EQ(folder.entries(), held);
        }
        ASSERT_TRUE(writing.write("second half", 11));
        ASSERT_TRUE(writing.commit(false)) << writing.error();
        EXPECT_EQ(TempDir::read(folder.file("writing.bin")), "first half second half");
        EXPECT_EQ(folder.entries(), std::set<std::string>{"writing.bin"});
    }
}

TEST(AtomicFile, ReadRefusesFoldersAndOversizedFiles)
{
    TempDir dir;
    std::string contents, error;
    EXPECT_FALSE(readWholeFile(dir.path(), contents, 100, &error));
    const std::string path = dir.write("big", std::string(101, 'x'));
    EXPECT_FALSE(readWholeFile(path, contents, 100, &error));
    EXPECT_TRUE(readWholeFile(path, contents, 101, &error));
    EXPECT_EQ(contents.size(), 101u);
}

TEST(AtomicFile, MoveReplacesTheDestinationOnlyWhenComplete)
{
    TempDir dir;
    const std::string destination = dir.write("memo.m4a", "old audio");
    ASSERT_TRUE(moveFileAtomically(dir.write("fetched", "new audio"), destination));
    EXPECT_EQ(TempDir::read(destination), "new audio");
    EXPECT_FALSE(std::filesystem::exists(dir.file("fetched")));

    std::string error;
    EXPECT_FALSE(moveFileAtomically(dir.file("missing"), destination, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TempDir::read(destination), "new audio");

    // From another file system the file is copied; a copy that fails leaves the old file.
    const std::string shm = "/dev/shm/quenbar-move-test-" + std::to_string(::getpid());
    struct stat here, there;
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        return;
    {
        std::ofstream(shm) << std::string(100, 'x');
    }
    {
        testsupport::FileSizeLimit full(16);
        EXPECT_FALSE(moveFileAtomically(shm, destination, &error));
    }
    EXPECT_EQ(TempDir::read(destination), "new audio");
    EXPECT_TRUE(moveFileAtomically(shm, destination, &error)) << error;
    EXPECT_EQ(TempDir::read(destination), std::string(100, 'x'));
    EXPECT_FALSE(std::filesystem::exists(shm));
}

// A file appears under its own name only complete; a dropped or failing write
// leaves nothing behind, and what already stands under a work name (a link,
// a FIFO, another writer's file) is neither written through nor waited for.
TEST_P(AtomicFileWrites, AWriterShowsOnlyCompleteFilesAndLeavesNothingElse)
{
    // The fixed work name earlier versions wrote under, planted.
    const std::string planted = folder.file(".quenbar-0123abcd-partial");
    ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
    fs::create_symlink("nowhere", folder.file(".quenbar-" + std::string(16, 'f') + "-partial"));
    const std::set<std::string> before = folder.entries();
    {
        AtomicFileWriter fresh(folder.file("new.txt"), AtomicFileWriter::Existing::Keep);
        ASSERT_TRUE(fresh.open()) << fresh.error();
        ASSERT_TRUE(fresh.write("abc", 3));
        EXPECT_FALSE(fs::exists(folder.file("new.txt")));
        ASSERT_TRUE(fresh.commit(false)) << fresh.error();
    }
    EXPECT_EQ(TempDir::read(folder.file("new.txt")), "abc");
    {
        AtomicFileWriter dropped(folder.file("dropped.txt"));
        ASSERT_TRUE(dropped.open());
        ASSERT_TRUE(dropped.write("x", 1));
    }
    {
        testsupport::FileSizeLimit full(16);
        AtomicFileWriter failing(folder.file("new.txt"));
        ASSERT_TRUE(failing.open());
        EXPECT_FALSE(failing.write(std::string(100, 'y').data(), 100));
    }
    EXPECT_EQ(TempDir::read(folder.file("new.txt")), "abc");
    std::set<std::string> after = before;
    after.insert("new.txt");
    EXPECT_EQ(folder.entries(), after);
    EXPECT_FALSE(fs::exists(folder.file("nowhere")));
}

// Two writers of one name each write a file of their own: neither ever
// commits the other's bytes, or a mix. A writer that must not replace keeps
// the file the other put there first; one that replaces puts its own whole.
TEST_P(AtomicFileWrites, TwoWritersOfOneNameNeverShareAFile)
{
    const std::string path = folder.file("IMG_0001.JPG");
    for (const auto existing : {AtomicFileWriter::Existing::Keep, AtomicFileWriter::Existing::Replace}) {
        fs::remove(path);
        AtomicFileWriter first(path, existing), second(path, existing);
        ASSERT_TRUE(first.open()) << first.error();
        ASSERT_TRUE(second.open()) << second.error();
        for (int chunk = 0; chunk < 4; ++chunk) {
            ASSERT_TRUE(first.write("1111", 4));
            ASSERT_TRUE(second.write("2222", 4));
        }
        ASSERT_TRUE(first.commit(false)) << first.error();
        EXPECT_EQ(TempDir::read(path), std::string(16, '1'));
        const bool keep = existing == AtomicFileWriter::Existing::Keep;
        EXPECT_EQ(second.commit(false), !keep) << second.error();
        EXPECT_EQ(second.keptExisting(), keep);
        EXPECT_EQ(TempDir::read(path), std::string(16, keep ? '1' : '2'));
        EXPECT_EQ(folder.entries(), std::set<std::string>{"IMG_0001.JPG"});
    }
}

// Writers that must not replace, naming their files at once in one folder:
// exactly one takes the name, every other keeps what it found, also where the
// file system has neither the no-replace rename nor links and the writers
// look and rename in turn.
TEST_P(AtomicFileWrites, WritersNamingAtOnceLeaveOneFileAndTheOthersKeepIt)
{
    constexpr int kWriters = 8;
    const std::string path = folder.file("together.txt");
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        fs::remove(path);
        std::vector<std::unique_ptr<AtomicFileWriter>> writers;
        writers.reserve(kWriters);
        for (int i = 0; i < kWriters; ++i) {
            writers.push_back(std::make_unique<AtomicFileWriter>(path, AtomicFileWriter::Existing::Keep));
            ASSERT_TRUE(writers.back()->open()) << writers.back()->error();
            ASSERT_TRUE(writers.back()->write(std::to_string(i).c_str(), 1));
        }
        std::barrier start(kWriters);
        std::vector<int> committed(kWriters, 0);
        std::vector<std::thread> threads;
        threads.reserve(kWriters);
        for (int i = 0; i < kWriters; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                committed[std::size_t(i)] = writers[std::size_t(i)]->commit(false) ? 1 : 0;
            });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(std::count(committed.begin(), committed.end(), 1), 1);
        const auto winner = std::size_t(std::find(committed.begin(), committed.end(), 1) - committed.begin());
        EXPECT_EQ(TempDir::read(path), std::to_string(winner));
        for (std::size_t i = 0; i < writers.size(); ++i)
            EXPECT_EQ(writers[i]->keptExisting(), i != winner) << i;
        writers.clear();
        EXPECT_EQ(folder.entries(), std::set<std::string>{"together.txt"});
    }
}

// A file that takes the name while a writer that must not replace writes is
// kept, and the writer says so; a replacing writer replaces it, keeping its mode.
TEST_P(AtomicFileWrites, ANameTakenMeanwhileIsKeptUnlessReplacing)
{
    for (const auto existing : {AtomicFileWriter::Existing::Keep, AtomicFileWriter::Existing::Replace}) {
        const std::string path = folder.file("song.mp3");
        fs::remove(path);
        AtomicFileWriter writer(path, existing);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("mine", 4));
        folder.write("song.mp3", "another program's");
        ::chmod(path.c_str(), 0604);
        const bool keep = existing == AtomicFileWriter::Existing::Keep;
        EXPECT_EQ(writer.commit(false), !keep);
        EXPECT_EQ(writer.keptExisting(), keep);
        EXPECT_EQ(TempDir::read(path), keep ? "another program's" : "mine");
        EXPECT_EQ(modeOf(path), 0604u);
        EXPECT_EQ(folder.entries(), std::set<std::string>{"song.mp3"});
    }
}

// A sweep removes the work files killed writers left, never one a writer
// holds, and never anything but a regular file: it opens no FIFO, follows no
// link and leaves folders and other hidden names alone.
TEST_P(AtomicFileWrites, ASweepRemovesOnlyWhatNoWriterHolds)
{
    AtomicFileWriter writing(folder.file("writing.bin"), AtomicFileWriter::Existing::Keep);
    ASSERT_TRUE(writing.open());
    ASSERT_TRUE(writing.write("first half ", 11));
    // Its work name, on a file system without unnamed files.
    const std::set<std::string> held = folder.entries();
    EXPECT_EQ(held.size(), GetParam() == FolderKind::ThisDisk ? 0u : 1u);

    const std::string killed = platform::newWorkFileName();
    folder.write(killed, "left by a writer that was killed");
    folder.write(".quenbar-89abcdef-partial", "left by an earlier version");
    const std::string fifo = platform::newWorkFileName();
    ASSERT_EQ(::mkfifo(folder.file(fifo).c_str(), 0600), 0);
    const std::string link = platform::newWorkFileName();
    fs::create_symlink(folder.file("target.txt"), folder.file(link));
    folder.write("target.txt", "a link's target");
    const std::string subfolder = platform::newWorkFileName();
    fs::create_directory(folder.file(subfolder));
    folder.write(".keep", "hidden, not ours");

    platform::removeAbandonedWorkFiles(folder.path());

    std::set<std::string> expected = held;
    expected.insert({fifo, link, "target.txt", subfolder, ".keep"});
    EXPECT_EQ(folder.entries(), expected);
    EXPECT_EQ(TempDir::read(folder.file("target.txt")), "a link's target");
    ASSERT_TRUE(writing.write("second half", 11));
    ASSERT_TRUE(writing.commit(false)) << writing.error();
    EXPECT_EQ(TempDir::read(folder.file("writing.bin")), "first half second half");
}
