/*
 * Checks the file operations of a device session: listing, sizes, dates, creating, renaming,
 * removing and copying, as well as free space and the formatting of sizes. Most tests use the
 * simulated device, whose media folder is on disk, so results can be compared with the real files.
 * Where the device must answer in ways a real folder cannot, such as a name holding path
 * separators, a session is built over a fake in-memory tree instead. Failures are checked by
 * return value, latest error code and text.
 */
#include "FakeDevice.h"
#include "FakeMediaAfc.h"
#include "SessionFixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>

#include <algorithm>

namespace {
// A session whose device's media partition is the fake tree of `media`.
std::unique_ptr<iOSDevice> sessionOver(const std::shared_ptr<FakeMediaAfc::State>& media,
                                       const testsupport::TempDir& dir)
{
    // The state stays shared with the test, which can therefore read afterwards what the session
    // removed.
    return sessionWith(std::make_shared<FakeDevice>(std::make_shared<FakeMediaAfc>(media)), dir.path());
}

// While alive, the process's numeric locale, C and C++ alike, writes decimals
// with a comma. It is built into a folder of its own, so none need be installed.
class CommaDecimalLocale {
public:
    CommaDecimalLocale()
    {
        const std::string source = m_dir.write("comma", "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                                        "grouping 3;3\nEND LC_NUMERIC\n");
        // Warnings about the categories left out make the status non-zero; what counts is that it loads.
        const std::string command = "localedef -c -i '" + source + "' '" + m_dir.file("qb_TEST") + "' >/dev/null 2>&1";
        // A negative status means the command could not be run at all. The object then stays
        // inactive and the test using it skips.
        if (std::system(command.c_str()) < 0)
            return;
        ::setenv("LOCPATH", m_dir.path().c_str(), 1);
        // std::locale throws when the name cannot be loaded. The global locale is then unchanged
        // and m_active stays false, so the destructor does not restore anything.
        try {
            // Takes the numeric category alone from the built locale and the rest from the classic
            // one. The call returns the previous global locale, kept for the destructor.
            m_saved = std::locale::global(std::locale(std::locale::classic(), "qb_TEST", std::locale::numeric));
            m_active = true;
        } catch (const std::runtime_error&) {
        }
    }
    ~CommaDecimalLocale()
    {
        if (m_active)
            std::locale::global(m_saved);
        ::unsetenv("LOCPATH");
    }
    // A copy would put the saved locale back a second time, possibly over one set since.
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return m_active; }

private:
    testsupport::TempDir m_dir;
    std::locale m_saved;
    bool m_active = false;
};
} // namespace

TEST(iOSDeviceFiles, ListingsInformationAndSizes)
{
    SessionFixture f;
    // The file is there just to bring the folder into being; it is removed after the start to
    // leave an empty one.
    f.device.writeFile("Media/Empty/.keep", "");
    f.device.writeFile("Media/Books/a.txt", std::string(10, 'a'));
    f.device.writeFile("Media/Books/More/b.txt", std::string(20, 'b'));
    f.start();
    std::filesystem::remove(f.media("Empty/.keep"));

    std::vector<std::string> names;
    ASSERT_TRUE(f.session->getDirectoryListing("/Empty", names));
    std::sort(names.begin(), names.end());
    // The entries "." and ".." are passed on as the device gives them, so callers must skip them
    // and an empty folder counts 2 entries.
    EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(f.session->countDirectoryEntries("/Empty"), 2);
    EXPECT_FALSE(f.session->getDirectoryListing("/Missing", names));
    // A folder that cannot be listed gives -1, which keeps it apart from an empty one.
    EXPECT_EQ(f.session->countDirectoryEntries("/Missing"), -1);

    // Subfolders are included: 10 bytes in a.txt and 20 in More/b.txt make 30.
    EXPECT_EQ(f.session->getFolderSize("/Books"), 30u);
    EXPECT_EQ(f.session->getFileSize("/Books"), 30u);
    EXPECT_EQ(f.session->getItemsSize({"/Books/a.txt", "/Books/More"}), 30u);
    EXPECT_EQ(f.session->getItemKind("/Books"), 1);
    EXPECT_EQ(f.session->getItemKind("/Books/a.txt"), 0);
    // A missing path gives the same 0 as a file, so the kind does not tell whether something
    // exists.
    EXPECT_EQ(f.session->getItemKind("/Missing"), 0);
    EXPECT_TRUE(f.session->fileExists("/Books/a.txt"));
    EXPECT_FALSE(f.session->fileExists("/Books"));
    EXPECT_EQ(f.session->getModificationDate("/Missing"), -1);
    const std::int64_t now = std::time(nullptr);
    // The minute of slack allows for the time between writing the file and reading the clock.
    EXPECT_NEAR(double(f.session->getModificationDate("/Books/a.txt")), double(now), 60.0);
}

TEST(iOSDeviceFiles, LinksAreReportedAndRemovedAsLinks)
{
    SessionFixture f;
    f.device.writeFile("Media/Keep/k.txt", "keep");
    f.start();
    // The target is relative to the folder the link is in, so it leads to the Keep folder beside
    // it.
    std::filesystem::create_directory_symlink("Keep", f.media("LinkToKeep"));
    EXPECT_EQ(f.session->getItemKind("/LinkToKeep"), 2);
    ASSERT_TRUE(f.session->removePath("/LinkToKeep"));
    EXPECT_TRUE(std::filesystem::exists(f.media("Keep/k.txt"))); // not followed
}

TEST(iOSDeviceFiles, CreateRenameAndRemoveWithTheirErrors)
{
    SessionFixture f;
    f.device.writeFile("Media/Tree/sub/deep.txt", "x");
    f.start();
    ASSERT_TRUE(f.session->createDirectory("/New"));
    ASSERT_TRUE(f.session->renamePath("/New", "/Renamed"));
    EXPECT_TRUE(f.session->isDirectory("/Renamed"));

    EXPECT_FALSE(f.session->createDirectory("/No/Such/Parent"));
    // Removing uses the code 15 as well, so the text is needed to tell the two failures apart.
    EXPECT_EQ(f.session->getLatestErrorCode(), 15);
    EXPECT_EQ(f.session->getLatestErrorMessage(), "Error creating directory (/No/Such/Parent).");
    EXPECT_FALSE(f.session->renamePath("/Missing", "/Other"));
    EXPECT_EQ(f.session->getLatestErrorCode(), 14);
    EXPECT_EQ(f.session->getLatestErrorMessage(), "Error renaming (/Missing) to (/Other).");

    ASSERT_TRUE(f.session->removePath("/Tree")); // a whole tree
    EXPECT_FALSE(std::filesystem::exists(f.media("Tree")));

    ASSERT_TRUE(f.manager->unplug(f.device.udid()));
    f.dispatcher.runPending();
    struct Row {
        std::function<bool()> call;
        int code;
        const char* text;
    };
    // Without a device each operation has a code and text of its own, and the paths do not appear
    // in them.
    const Row rows[] = {
        {[&] { return f.session->createDirectory("/A"); }, 628,
         "Can't create a directory when no device is connected."},
        {[&] { return f.session->renamePath("/A", "/B"); }, 632,
         "Can't rename a file/directory when no device is connected."},
        {[&] { return f.session->removePath("/A"); }, 630,
         "Can't remove a file/directory when no device is connected."},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(row.call());
        EXPECT_EQ(f.session->getLatestErrorCode(), row.code);
        EXPECT_EQ(f.session->getLatestErrorMessage(), row.text);
    }
}

TEST(iOSDeviceFiles, DeleteBatchStopsAtTheFirstFailure)
{
    SessionFixture f;
    f.device.writeFile("Media/one.txt", "1");
    f.device.writeFile("Media/three.txt", "3");
    f.start();
    f.clearEvents();
    EXPECT_FALSE(f.session->deleteItems({"/one.txt", "/two.txt", "/three.txt"}));
    EXPECT_FALSE(std::filesystem::exists(f.media("one.txt")));
    // The batch goes in the order given and stops at /two.txt, which does not exist. What was
    // removed before stays removed, and what follows is not touched.
    EXPECT_TRUE(std::filesystem::exists(f.media("three.txt")));
    EXPECT_EQ(f.session->getLatestErrorCode(), 15);
    EXPECT_EQ(f.session->getLatestErrorMessage(), "Error removing (/two.txt).");
    const auto progress = f.eventsOf(iOSDeviceEventProgress);
    ASSERT_EQ(progress.size(), 1u);
    // One item of three done is 100 / 3, cut to 33. The failing item raises no progress of its
    // own, so this is the single event.
    EXPECT_EQ(progress[0].text, "33");
    EXPECT_EQ(progress[0].progressLine, "Deleting 1 of 3 items");
}

TEST(iOSDeviceFiles, NamesFromTheDeviceNeverLeaveTheirFolder)
{
    testsupport::TempDir dir;
    const auto media = std::make_shared<FakeMediaAfc::State>();
    // The last name holds separators and would climb out of /Bad if it were joined to the folder's
    // path.
    media->folders["/Bad"] = {".", "..", "ok.txt", "a/../../x"};
    media->files["/Bad/ok.txt"] = {{"st_ifmt", "S_IFREG"}, {"st_size", "10"}};
    // Where the bad name would lead if it were used as a path.
    media->files["/Bad/a/../../x"] = {{"st_ifmt", "S_IFREG"}, {"st_size", "1000"}};
    const auto session = sessionOver(media, dir);
    ASSERT_TRUE(session->isConnected());

    // Following the bad name would add its 1000 bytes and give 1010.
    EXPECT_EQ(session->getFolderSize("/Bad"), 10u);
    EXPECT_EQ(session->getFileSize("/Bad"), 10u);
    EXPECT_EQ(session->getItemsSize({"/Bad"}), 10u);

    EXPECT_FALSE(session->removePath("/Bad"));
    EXPECT_EQ(session->getLatestErrorCode(), 15);
    EXPECT_EQ(session->getLatestErrorMessage(), "Error removing (/Bad).");
    // The good file is gone by the time the removal fails, but neither the folder itself nor
    // anything under the bad name was removed.
    EXPECT_EQ(media->removed, std::vector<std::string>{"/Bad/ok.txt"});
}

// A folder the device will not list is reported when copied, never copied as empty.
TEST(iOSDeviceFiles, AFolderThatCannotBeListedFailsItsCopy)
{
    testsupport::TempDir dir;
    const auto media = std::make_shared<FakeMediaAfc::State>();
    media->folders["/Locked"] = {".", "..", "a.txt"};
    // The folder exists and has an entry, but asking for its listing fails, which the copy must
    // not take for an empty folder.
    media->unlistable = {"/Locked"};
    const auto session = sessionOver(media, dir);
    ASSERT_TRUE(session->isConnected());

    EXPECT_FALSE(session->copyItemsFromDevice({"/Locked"}, {dir.file("Locked")}));
    EXPECT_EQ(session->getLatestErrorMessage(), "Error opening directory (/Locked) on device.");
}

TEST(iOSDeviceFiles, DatesFromTheFileInformation)
{
    testsupport::TempDir dir;
    const auto media = std::make_shared<FakeMediaAfc::State>();
    // The device gives nanoseconds since 1970 and the session returns whole seconds, cut rather
    // than rounded: 1350000000987654321 becomes 1350000000.
    media->files["/both.jpg"] = {
        {"st_ifmt", "S_IFREG"}, {"st_mtime", "1350000000987654321"}, {"st_birthtime", "1340000000123456789"}};
    media->files["/neither.jpg"] = {{"st_ifmt", "S_IFREG"}};
    const auto session = sessionOver(media, dir);
    struct Row {
        const char* path;
        std::int64_t modified;
        std::int64_t created;
    };
    // A file without dates gives 0 while a missing file gives -1, so callers can tell the two
    // apart.
    const Row rows[] = {{"/both.jpg", 1350000000, 1340000000}, {"/neither.jpg", 0, 0}, {"/missing.jpg", -1, -1}};
    for (const Row& row : rows) {
        EXPECT_EQ(session->getModificationDate(row.path), row.modified) << row.path;
        EXPECT_EQ(session->getCreationDate(row.path), row.created) << row.path;
    }
}

TEST(iOSDeviceFiles, SpaceFromTheDeviceInformation)
{
    SessionFixture f;
    // The total is beyond what 32 bits can hold, so a narrower type on the way would show up as a
    // wrong number.
    f.device.set("FSTotalBytes", qint64(16000000000)).set("FSFreeBytes", qint64(1234567890));
    f.start();
    EXPECT_EQ(f.session->getTotalSpace(), 16000000000u);
    EXPECT_EQ(f.session->getFreeSpace(), 1234567890u);

    ASSERT_TRUE(f.manager->unplug(f.device.udid()));
    f.dispatcher.runPending();
    EXPECT_EQ(f.session->getTotalSpace(), 0u);
    EXPECT_EQ(f.session->getFreeSpace(), 0u);
}

TEST(iOSDeviceFiles, FormatSizeWhateverTheNumericLocale)
{
    // Kilobytes are rounded up, so 1 byte is 1 KB and 1536 bytes are 2 KB. Megabytes begin just
    // above 1048576 bytes, which itself is still 1024 KB. Gigabytes keep one decimal: 1610612736 /
    // 1073741824 is 1.5.
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {500, "1 KB"},
        {1536, "2 KB"},
        {1048576, "1024 KB"},
        {1048577, "1 MB"},
        {2097152, "2 MB"},
        {5368709120ull, "5.0 GB"},
        {1610612736ull, "1.5 GB"},
    };
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(formatSize(bytes), text) << bytes;

    CommaDecimalLocale comma;
    // The rows have already been checked once in the usual locale, so skipping here gives up the
    // second round alone.
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale could be made here";
    char decimal[16];
    std::snprintf(decimal, sizeof decimal, "%.1f", 5.0);
    // Proves that the comma is in force for C formatting; otherwise the loop below would pass
    // without testing anything new.
    ASSERT_STREQ(decimal, "5,0");
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(formatSize(bytes), text) << bytes << " with decimal commas";
}

TEST(iOSDeviceFiles, TheTimeLocaleIsOneTheSystemHas)
{
    // newlocale returns null when the system lacks the locale, so the expected name for en_US
    // depends on the machine the test runs on.
    const bool haveUS = [] {
        const locale_t us = ::newlocale(LC_TIME_MASK, "en_US.UTF-8", nullptr);
        if (us)
            ::freelocale(us);
        return us != nullptr;
    }();
    struct Row {
        const char* given;
        std::string expected;
    };
    // A short name gains its UTF-8 ending where the system has that locale. One that cannot be had
    // falls back to C.UTF-8, while POSIX is kept as given.
    const Row rows[] = {
        {"en_US", haveUS ? "en_US.UTF-8" : "C.UTF-8"},
        {"C.UTF-8", "C.UTF-8"},
        {"POSIX", "POSIX"},
        {"xx_NOWHERE", "C.UTF-8"},
    };
    testsupport::TempDir dir;
    for (const Row& row : rows) {
        // Built without a device layer and not started: the locale name is already settled once
        // the constructor returns.
        iOSDevice session(nullptr, dir.path(), dir.path(), nullptr, row.given);
        EXPECT_EQ(session.getTimeLocaleName(), row.expected) << row.given;
    }
}
