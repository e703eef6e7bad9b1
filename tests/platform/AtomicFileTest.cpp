#include "platform/AtomicFile.h"
#include "platform/AtomicFileWriter.h"

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <sys/stat.h>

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

// A new file is written under its own name; an existing one still only by a complete copy.
TEST(AtomicFile, WriterInPlaceForNewFilesOnly)
{
    using platform::AtomicFileWriter;
    TempDir dir;
    const auto entries = [&] {
        int count = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
            ++count;
        return count;
    };
    {
        AtomicFileWriter fresh(dir.file("new.txt"), AtomicFileWriter::NewFile::InPlace);
        ASSERT_TRUE(fresh.open());
        ASSERT_TRUE(fresh.write("abc", 3));
        EXPECT_EQ(TempDir::read(dir.file("new.txt")), "abc"); // no temporary name in between
        EXPECT_EQ(entries(), 1);
        ASSERT_TRUE(fresh.commit(false));
    }
    EXPECT_EQ(TempDir::read(dir.file("new.txt")), "abc");

    // Dropped or failing, it removes the file it made, and only that.
    {
        AtomicFileWriter dropped(dir.file("dropped.txt"), AtomicFileWriter::NewFile::InPlace);
        ASSERT_TRUE(dropped.open());
        ASSERT_TRUE(dropped.write("x", 1));
    }
    {
        testsupport::FileSizeLimit full(16);
        AtomicFileWriter failing(dir.file("full.txt"), AtomicFileWriter::NewFile::InPlace);
        ASSERT_TRUE(failing.open());
        EXPECT_FALSE(failing.write(std::string(100, 'x').data(), 100));
        AtomicFileWriter existing(dir.file("new.txt"), AtomicFileWriter::NewFile::InPlace);
        ASSERT_TRUE(existing.open());
        EXPECT_FALSE(existing.write(std::string(100, 'y').data(), 100));
    }
    EXPECT_EQ(TempDir::read(dir.file("new.txt")), "abc");
    EXPECT_EQ(entries(), 1);

    std::filesystem::create_symlink("nowhere", dir.file("link"));
    AtomicFileWriter overLink(dir.file("link"), AtomicFileWriter::NewFile::InPlace);
    ASSERT_TRUE(overLink.open());
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere"))); // a link's target is never created
    ASSERT_TRUE(overLink.write("z", 1) && overLink.commit(false));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("link")));
}
