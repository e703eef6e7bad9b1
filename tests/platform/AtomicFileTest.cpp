#include "platform/AtomicFile.h"
#include "platform/AtomicFileWriter.h"

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using platform::moveFileAtomically;
using platform::readWholeFile;
using platform::writeFileAtomically;
using testsupport::TempDir;

TEST(AtomicFile, ReplacesContentAndKeepsPermissions)
{
    TempDir dir;
    const std::string path = dir.write("a.txt", "old");
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(writeFileAtomically(path, "new content", 11));
    EXPECT_EQ(TempDir::read(path), "new content");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, FailureLeavesTheOldFileAndSaysWhy)
{
    TempDir dir;
    const std::string path = dir.write("a.txt", "old");
    std::string error;
    {
        testsupport::FileSizeLimit full(16); // the disk fills up after 16 bytes
        EXPECT_FALSE(writeFileAtomically(path, std::string(100, 'x').data(), 100, &error));
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(TempDir::read(path), "old");
    EXPECT_FALSE(writeFileAtomically(dir.file("a.txt/inside"), "x", 1, &error)); // parent is a file
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1); // the partial temporary file is gone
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

// Under a work name the caller chose, a file appears under its own name only
// complete; a dropped or failing write leaves neither name behind, and a
// replaced file keeps its permissions whatever held the work name before.
TEST(AtomicFile, WriterUnderAWorkNameShowsOnlyCompleteFiles)
{
    using platform::AtomicFileWriter;
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string work = dir.file(".work");
    {
        AtomicFileWriter fresh(dir.file("new.txt"), work);
        ASSERT_TRUE(fresh.open());
        ASSERT_TRUE(fresh.write("abc", 3));
        EXPECT_FALSE(fs::exists(dir.file("new.txt")));
        ASSERT_TRUE(fresh.commit(false));
    }
    EXPECT_EQ(TempDir::read(dir.file("new.txt")), "abc");
    EXPECT_FALSE(fs::exists(work));

    {
        AtomicFileWriter dropped(dir.file("dropped.txt"), work);
        ASSERT_TRUE(dropped.open());
        ASSERT_TRUE(dropped.write("x", 1));
    }
    {
        testsupport::FileSizeLimit full(16);
        AtomicFileWriter existing(dir.file("new.txt"), work);
        ASSERT_TRUE(existing.open());
        EXPECT_FALSE(existing.write(std::string(100, 'y').data(), 100));
    }
    EXPECT_EQ(TempDir::read(dir.file("new.txt")), "abc");
    EXPECT_FALSE(fs::exists(dir.file("dropped.txt")));
    EXPECT_FALSE(fs::exists(work));

    // Replacing: a leftover of a killed run, or a link planted under the work
    // name, is neither kept nor written through.
    ::chmod(dir.file("new.txt").c_str(), 0600);
    for (const bool planted : {false, true}) {
        if (planted)
            fs::create_symlink("nowhere", work);
        else
            std::ofstream(work) << "left by a run that was killed";
        AtomicFileWriter replacing(dir.file("new.txt"), work);
        ASSERT_TRUE(replacing.open());
        ASSERT_TRUE(replacing.write("newer", 5));
        ASSERT_TRUE(replacing.commit(false)) << replacing.error();
        EXPECT_EQ(TempDir::read(dir.file("new.txt")), "newer");
        struct stat st;
        ASSERT_EQ(::stat(dir.file("new.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
        EXPECT_FALSE(fs::exists(dir.file("nowhere")));
    }
}
