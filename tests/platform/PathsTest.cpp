#include "platform/Paths.h"

#include "support/NoPrivateTempDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

using platform::Paths;

TEST(Paths, PrivateTemporaryFolderIsOwnerOnlyAndRemovable)
{
    const std::string dir = Paths::tempDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(Paths::tempDir(), dir); // one per process
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    Paths::removeTempDir();
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(Paths, TemporaryFolderThatCannotBeMadeIsAnErrorNotTheRoot)
{
    {
        testsupport::NoPrivateTempDir unmakeable;
        try {
            const std::string dir = Paths::tempDir();
            ADD_FAILURE() << "made " << dir;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot create a private temporary folder in /proc"),
                      std::string::npos)
                << e.what();
        }
    }
    // The next call tries again.
    const std::string dir = Paths::tempDir();
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    Paths::removeTempDir();
}

TEST(Paths, FoldersFollowTheXdgVariablesAndAreCreated)
{
    testsupport::TempDir home;
    ::setenv("XDG_CONFIG_HOME", (home.path() + "/cfg").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
    EXPECT_EQ(Paths::configDir(), home.path() + "/cfg/Quenbar");
    EXPECT_EQ(Paths::logsDir(), home.path() + "/data/Quenbar/logs");
    EXPECT_TRUE(std::filesystem::is_directory(Paths::logsDir()));
    EXPECT_EQ(Paths::backupsDir(), home.path() + "/data/MobileSync/Backup");
    // A relative value is not a base directory and is ignored.
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(Paths::configDir(), Paths::homeDir() + "/.config/Quenbar");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
}
