/*
 * Checks the AFC connection of a simulated device against the host folder behind it. Before each
 * test a photo and a set of links are laid out under Media, a device is plugged in and a
 * connection opened; the tests then act through the connection and compare its answers with what
 * the host's file system shows. A path such as /DCIM counts from Media, while dir, the directory
 * around the device folder, holds what has to stay out of reach. For renames and locks, a second
 * connection to the same device shows that one sees what the other did.
 */
#include "SimulatedDeviceTestBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

namespace fs = std::filesystem;
using platform::mobiledevice::AfcConnection;
using platform::mobiledevice::AfcFileHandle;
using platform::mobiledevice::AfcInfo;
using platform::mobiledevice::AfcLockOp;
using platform::mobiledevice::AfcOpenMode;

namespace {
class SimulatedAfcConnectionTest : public SimulatedDeviceTestBase {
protected:
    void SetUp() override
    {
        fixture.writeFile("Media/DCIM/100APPLE/IMG_0001.JPG", "photo");
        dir.write("outside.txt", "secret");
        // A link's target counts from the folder that holds the link. From Media, the first ..
        // gives the device folder and the second gives dir, so escape names outside.txt and
        // escapeDir names dir itself.
        fs::create_symlink("../../outside.txt", fixture.path("Media/escape"));
        fs::create_symlink("../..", fixture.path("Media/escapeDir"));
        // On the host this names a folder at the host's own root. The connection is expected to
        // read it from Media instead, so /absolute/100APPLE leads to the photo.
        fs::create_symlink("/DCIM", fixture.path("Media/absolute"));
        fs::create_symlink("DCIM/100APPLE", fixture.path("Media/relative"));
        // From DCIM this goes into 100APPLE, back up to DCIM and then Media, and on to escape. Its
        // own steps stay inside the partition; the way out is the second link.
        fs::create_symlink("100APPLE/../../escape", fixture.path("Media/DCIM/climb"));
        // A link to itself has no end, so resolving it has to give up with a failure.
        fs::create_symlink("loop", fixture.path("Media/loop"));
        device = plugIn();
        afc = open(*device);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, which is why the
        // tests use afc without checking it.
        ASSERT_TRUE(afc);
    }

    // Declared before afc, so this reference to the device is released after the one to the
    // connection.
    std::shared_ptr<SimulatedDevice> device;
    std::shared_ptr<AfcConnection> afc;
};
} // namespace

TEST_F(SimulatedAfcConnectionTest, PathsNeverLeaveThePartition)
{
    struct Case {
        const char* path;
        bool readable;
    };
    // Doubled slashes and single dots are dropped. A .. in the path itself is refused even where
    // it would stay inside, as in /DCIM/../DCIM/100APPLE; links are followed as long as they end
    // inside Media.
    const Case cases[] = {
        {"/DCIM/100APPLE/IMG_0001.JPG", true},
        {"//DCIM/./100APPLE//IMG_0001.JPG", true},
        {"/absolute/100APPLE/IMG_0001.JPG", true},
        {"/relative/IMG_0001.JPG", true},
        {"/../device.plist", false},
        {"/DCIM/../DCIM/100APPLE/IMG_0001.JPG", false},
        {"/escape", false},
        {"/escapeDir/outside.txt", false},
        {"/DCIM/climb", false},
        {"/loop", false},
    };
    for (const Case& c : cases) {
        std::string contents;
        EXPECT_EQ(readAll(*afc, c.path, contents), c.readable) << c.path;
        if (c.readable) {
            EXPECT_EQ(contents, "photo") << c.path;
        }
    }
    std::vector<std::string> names;
    // The link to 100APPLE lists like the folder itself, while escapeDir fails although the folder
    // behind it exists and the host would list it.
    EXPECT_TRUE(afc->readDirectory("/relative", names));
    EXPECT_FALSE(afc->readDirectory("/escapeDir", names));
    EXPECT_FALSE(afc->readDirectory("/..", names));
    AfcInfo info;
    EXPECT_FALSE(afc->fileInfo("/DCIM/..", info));
    // The last name in these targets does not exist yet, so the refusal has to come from the link
    // in front of it.
    EXPECT_FALSE(writeAll(*afc, "/escapeDir/planted.txt", "x"));
    EXPECT_FALSE(afc->makeDirectory("/escapeDir/planted"));
    EXPECT_FALSE(afc->renamePath("/DCIM", "/escapeDir/DCIM"));
    // Asked of the host, since a call could report failure and still have left something in dir.
    EXPECT_FALSE(fs::exists(dir.file("planted.txt")));
    EXPECT_FALSE(fs::exists(dir.file("planted")));

    // A link is removed, never what it points to.
    EXPECT_TRUE(afc->removePath("/escape"));
    EXPECT_EQ(testsupport::TempDir::read(dir.file("outside.txt")), "secret");
}

TEST_F(SimulatedAfcConnectionTest, ListingAndInformationComeFromTheFileSystem)
{
    // Access time first, then modification time. The odd nanoseconds show that none are lost:
    // 1360000000 seconds and 123456789 nanoseconds have to come back as the single number
    // 1360000000123456789.
    const timespec times[2] = {{1360000000, 123456789}, {1360000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, fixture.path("Media/DCIM/100APPLE/IMG_0001.JPG").c_str(), times, 0), 0);

    std::vector<std::string> names;
    // The entries "." and ".." are part of the listing, so code that walks a folder has to skip
    // them. The names are looked up one by one, which leaves the order and further entries open.
    ASSERT_TRUE(afc->readDirectory("/", names));
    for (const char* name : {".", "..", "DCIM", "escape", "com.apple.itunes.lock_sync"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_FALSE(afc->readDirectory("/DCIM/100APPLE/IMG_0001.JPG", names));
    EXPECT_FALSE(afc->readDirectory("/missing", names));

    AfcInfo info;
    ASSERT_TRUE(afc->fileInfo("/DCIM/100APPLE/IMG_0001.JPG", info));
    EXPECT_EQ(info["st_ifmt"], "S_IFREG");
    // The five bytes of "photo". Numbers in AfcInfo are decimal text, hence the conversions where
    // they are compared by size.
    EXPECT_EQ(info["st_size"], "5");
    EXPECT_EQ(info["st_mtime"], "1360000000123456789");
    // The key may be missing, so it is checked only when present. The bound is in nanoseconds like
    // st_mtime, and LL keeps the product, about 1.36e18, in 64 bits.
    if (info.count("st_birthtime")) {
        EXPECT_GT(std::stoll(info["st_birthtime"]), 1360000000LL * 1000000000);
    }
    // The same info is filled again, so the type found for the photo has to give way to the
    // folder's.
    ASSERT_TRUE(afc->fileInfo("/DCIM", info));
    EXPECT_EQ(info["st_ifmt"], "S_IFDIR");
    // Links report themselves, also those pointing outside.
    ASSERT_TRUE(afc->fileInfo("/escape", info));
    EXPECT_EQ(info["st_ifmt"], "S_IFLNK");
    ASSERT_TRUE(afc->fileInfo("/absolute", info));
    EXPECT_EQ(info["st_ifmt"], "S_IFLNK");
    EXPECT_FALSE(afc->fileInfo("/missing", info));
}

TEST_F(SimulatedAfcConnectionTest, DeviceInformationGivesModelAndSpace)
{
    AfcInfo info;
    ASSERT_TRUE(afc->deviceInfo(info));
    EXPECT_EQ(info["Model"], "iPhone3,1");
    // No sizes have been set on the fixture at this point, so only their relation can be checked:
    // a total above zero and no more free than that.
    EXPECT_GT(std::stoull(info["FSTotalBytes"]), 0u);
    EXPECT_LE(std::stoull(info["FSFreeBytes"]), std::stoull(info["FSTotalBytes"]));

    // Changed while the connection is open, so the next answer has to use the new values. The
    // empty QVariant takes Model away: the key must then be gone from info, although the first
    // call had put it there.
    fixture.set("FSTotalBytes", qint64(16000000000)).set("FSFreeBytes", qint64(9300000000)).set("Model", QVariant());
    ASSERT_TRUE(afc->deviceInfo(info));
    EXPECT_EQ(info.count("Model"), 0u);
    EXPECT_EQ(info["FSTotalBytes"], "16000000000");
    EXPECT_EQ(info["FSFreeBytes"], "9300000000");
}

TEST_F(SimulatedAfcConnectionTest, FoldersAreCreatedRemovedAndRenamedAsOnTheDevice)
{
    EXPECT_TRUE(afc->makeDirectory("/Books"));
    // Making a folder that exists succeeds, but a missing parent is not created on the way and a
    // file of that name is a failure.
    EXPECT_TRUE(afc->makeDirectory("/Books"));
    EXPECT_FALSE(afc->makeDirectory("/Missing/Child"));
    EXPECT_FALSE(afc->makeDirectory("/DCIM/100APPLE/IMG_0001.JPG"));
    // The link is followed in the parent part of the path, so Album ends up in the real 100APPLE
    // folder.
    EXPECT_TRUE(afc->makeDirectory("/relative/Album"));
    EXPECT_TRUE(fs::is_directory(fixture.path("Media/DCIM/100APPLE/Album")));

    // DCIM still holds 100APPLE, and removal does not empty a folder first. Books goes because it
    // is empty.
    EXPECT_FALSE(afc->removePath("/DCIM"));
    EXPECT_FALSE(afc->removePath("/"));
    EXPECT_FALSE(afc->removePath("/missing"));
    EXPECT_TRUE(afc->removePath("/Books"));
    EXPECT_FALSE(fs::exists(fixture.path("Media/Books")));

    EXPECT_TRUE(afc->renamePath("/DCIM/100APPLE/IMG_0001.JPG", "/IMG_0001.JPG"));
    EXPECT_TRUE(fs::exists(fixture.path("Media/IMG_0001.JPG")));
    EXPECT_FALSE(afc->renamePath("/missing", "/other"));
    // A folder cannot move into its own subtree, and the root has no name that could change.
    EXPECT_FALSE(afc->renamePath("/DCIM", "/DCIM/100APPLE/DCIM"));
    EXPECT_FALSE(afc->renamePath("/", "/x"));
    // A link is renamed itself.
    EXPECT_TRUE(afc->renamePath("/absolute", "/pictures"));
    EXPECT_TRUE(fs::is_symlink(fixture.path("Media/pictures")));
    // Within one folder, reached through a link too; never onto "..", nor out through a link.
    EXPECT_TRUE(afc->renamePath("/relative/Album", "/relative/Renamed"));
    EXPECT_TRUE(fs::is_directory(fixture.path("Media/DCIM/100APPLE/Renamed")));
    EXPECT_FALSE(afc->renamePath("/DCIM/100APPLE", "/DCIM/.."));
    // Source and target both lie in dir, so the host could do this rename; it is refused because
    // escapeDir leads out of the partition.
    EXPECT_FALSE(afc->renamePath("/escapeDir/outside.txt", "/escapeDir/moved.txt"));
    EXPECT_TRUE(fs::exists(dir.file("outside.txt")));
}

// A connection answers about one folder's entries from the folder it looked in
// last; each case changes what a path names after it was looked in, and the
// next answer must follow the change.
TEST_F(SimulatedAfcConnectionTest, AnswersFollowWhatAPathNamesNow)
{
    // Shares the device with afc but is a connection of its own, so afc is not the one that makes
    // its changes.
    auto other = open(*device);
    ASSERT_TRUE(other);
    struct Case {
        const char* name;
        const char* folder; // listed first, then asked about
        // Returns false when one of its calls through a connection fails, which ends the test
        // before a half-made change is judged.
        std::function<bool()> change;
        const char* gone;  // an entry the path no longer holds
        const char* found; // one it holds now
    };
    // Works on the host through the fixture, past both connections. It returns nothing, so the
    // cases write (newFolder(...), true) to make it the last operand of &&, run only if the rename
    // before it succeeded.
    const auto newFolder = [&](const char* host, const char* entry) {
        fs::create_directories(fixture.path(host));
        fixture.writeFile(std::string(host) + "/" + entry, "new");
    };
    // In each case the path first leads to a folder holding a, then to one holding b. After /Old
    // became /Moved, a connection that still used the old folder would find a there and miss b,
    // the reverse of what is expected.
    const Case cases[] = {
        {"renamed by this connection", "/Old",
         [&] { return afc->renamePath("/Old", "/Moved") && (newFolder("Media/Old", "b"), true); }, "/Old/a", "/Old/b"},
        {"renamed by another connection", "/Old",
         [&] { return other->renamePath("/Old", "/Moved") && (newFolder("Media/Old", "b"), true); }, "/Old/a",
         "/Old/b"},
        {"a folder on the way renamed", "/Outer/Old",
         [&] { return other->renamePath("/Outer", "/Moved") && (newFolder("Media/Outer/Old", "b"), true); },
         "/Outer/Old/a", "/Outer/Old/b"},
        {"removed and made again", "/Old",
         [&] {
             // The order matters: a folder has to be empty before it can be removed, and && stops
             // at the first step that fails.
             return other->removePath("/Old/a") && other->removePath("/Old") && other->makeDirectory("/Old") &&
                    (newFolder("Media/Old", "b"), true);
         },
         "/Old/a", "/Old/b"},
        {"renamed beside the device", "/Old",
         [&] {
             // No connection takes part here, so the change can only be noticed by looking at the
             // file system again.
             fs::rename(fixture.path("Media/Old"), fixture.path("Media/Moved"));
             newFolder("Media/Old", "b");
             return true;
         },
         "/Old/a", "/Old/b"},
        {"a link pointed elsewhere on the host", "/linked",
         [&] {
             // Target and Elsewhere stay as they are, with a and b in them; only the link between
             // the path and the folder changes.
             fs::remove(fixture.path("Media/linked"));
             fs::create_symlink("Elsewhere", fixture.path("Media/linked"));
             return true;
         },
         "/linked/a", "/linked/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the same names, so leftovers of the previous one go first; remove_all
        // does not treat a missing path as an error. The connection itself is kept, along with
        // whatever it remembers from earlier cases.
        for (const char* stale : {"Media/Old", "Media/Outer", "Media/Moved", "Media/Elsewhere", "Media/Target"})
            fs::remove_all(fixture.path(stale));
        // Removes the link itself and leaves the folder it names.
        fs::remove(fixture.path("Media/linked"));
        newFolder("Media/Target", "a");
        newFolder("Media/Elsewhere", "b");
        fs::create_symlink("Target", fixture.path("Media/linked"));
        // For example "Media" and "/Outer/Old" give Media/Outer/Old. /linked already leads to
        // Target, which holds a, so only the other cases need their folder made here.
        const std::string host = std::string("Media") + c.folder;
        if (!fs::is_symlink(fixture.path(host)))
            newFolder(host.c_str(), "a");

        std::vector<std::string> names;
        // Looks in the folder before the change and proves that a is found there; without this the
        // later failure for a would show nothing.
        ASSERT_TRUE(afc->readDirectory(c.folder, names));
        AfcInfo info;
        ASSERT_TRUE(afc->fileInfo(std::string(c.folder) + "/a", info));
        ASSERT_TRUE(c.change());
        EXPECT_FALSE(afc->fileInfo(c.gone, info));
        EXPECT_TRUE(afc->fileInfo(c.found, info));
        std::string contents;
        // Opening a file has to follow the change as well, not only asking for its information.
        EXPECT_TRUE(readAll(*afc, c.found, contents));
        EXPECT_EQ(contents, "new");
    }
}

TEST_F(SimulatedAfcConnectionTest, OpenModesBehaveAsTheirNamesSay)
{
    struct Case {
        AfcOpenMode mode;
        bool existing; // the file holds "old data" beforehand
        bool opens;
        const char* afterWritingNew; // the contents after writing "new"; null when writing fails
        bool readable;
    };
    // Writing starts at offset 0 except in the append modes. Over "old data", ReadWrite replaces
    // the first three characters and gives "new data", WriteOnly and ReadWriteCreate cut the file
    // first and leave "new", and appending gives "old datanew".
    const Case cases[] = {
        {AfcOpenMode::ReadOnly, false, false, nullptr, false},
        {AfcOpenMode::ReadOnly, true, true, nullptr, true},
        {AfcOpenMode::ReadWrite, false, true, "new", true},
        {AfcOpenMode::ReadWrite, true, true, "new data", true},
        {AfcOpenMode::WriteOnly, false, true, "new", false},
        {AfcOpenMode::WriteOnly, true, true, "new", false},
        {AfcOpenMode::ReadWriteCreate, true, true, "new", true},
        {AfcOpenMode::Append, false, true, "new", false},
        {AfcOpenMode::Append, true, true, "old datanew", false},
        {AfcOpenMode::ReadAppend, true, true, "old datanew", true},
    };
    const std::string host = fixture.path("Media/file.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Called before each of the two opens, because writing, or opening in a mode that cuts the
        // file, changes what the next open would meet.
        const auto prepare = [&] {
            fs::remove(host);
            if (c.existing)
                fixture.writeFile("Media/file.txt", "old data");
        };
        prepare();
        AfcFileHandle handle = 0;
        ASSERT_EQ(afc->openFile("/file.txt", c.mode, handle), c.opens);
        // A refused open must not have created the file either.
        if (!c.opens) {
            EXPECT_FALSE(fs::exists(host));
            continue;
        }
        std::size_t done = 0;
        EXPECT_EQ(afc->writeFile(handle, "new", 3, done), c.afterWritingNew != nullptr);
        EXPECT_TRUE(afc->closeFile(handle));
        // When the write was refused, the old contents have to be intact.
        EXPECT_EQ(testsupport::TempDir::read(host), c.afterWritingNew ? c.afterWritingNew : "old data");

        prepare();
        ASSERT_TRUE(afc->openFile("/file.txt", c.mode, handle));
        char buffer[16];
        // This is about permission, not about data: a file that the mode has just created or cut
        // is empty, and reading it still succeeds.
        EXPECT_EQ(afc->readFile(handle, buffer, sizeof buffer, done), c.readable);
        EXPECT_TRUE(afc->closeFile(handle));
    }
    AfcFileHandle handle = 0;
    EXPECT_FALSE(afc->openFile("/DCIM", AfcOpenMode::ReadOnly, handle));
    EXPECT_FALSE(afc->openFile("/", AfcOpenMode::WriteOnly, handle));
    // A mode number that has to be turned down, and below it a handle that came from no openFile
    // call.
    EXPECT_FALSE(afc->openFile("/file.txt", static_cast<AfcOpenMode>(9), handle));
    EXPECT_FALSE(afc->closeFile(12345));
}

TEST_F(SimulatedAfcConnectionTest, AFifoOnTheDeviceIsRefusedWithoutWaitingForAPeer)
{
    const std::string fifo = fixture.path("Media/pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const AfcOpenMode mode : {AfcOpenMode::ReadOnly, AfcOpenMode::WriteOnly, AfcOpenMode::ReadWrite}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Opening a FIFO for reading or for writing alone normally blocks until the other end is
        // opened. The call runs on its own thread so that the test can stop waiting for it.
        auto opening = std::async(std::launch::async, [&] {
            AfcFileHandle handle = 0;
            return afc->openFile("/pipe", mode, handle);
        });
        // The minute is an upper limit; the wait ends as soon as openFile returns.
        const bool answered = opening.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!answered) { // a peer of our own lets the stuck open() return, so that the test ends
            const int peer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
            opening.wait();
            ::close(peer);
        }
        EXPECT_TRUE(answered);
        EXPECT_FALSE(opening.get());
    }
}

TEST_F(SimulatedAfcConnectionTest, LocksAreExclusiveAcrossConnectionsAndProcesses)
{
    const std::string lockFile = "/com.apple.itunes.lock_sync";
    auto other = open(*device);
    ASSERT_TRUE(other);
    // A handle is used with the connection that opened it, so both open the lock file for
    // themselves.
    AfcFileHandle mine = 0, theirs = 0;
    ASSERT_TRUE(afc->openFile(lockFile, AfcOpenMode::ReadWrite, mine));
    ASSERT_TRUE(other->openFile(lockFile, AfcOpenMode::ReadWrite, theirs));
    ASSERT_TRUE(afc->lockFile(mine, AfcLockOp::ExclusiveNonBlocking));
    EXPECT_FALSE(other->lockFile(theirs, AfcLockOp::ExclusiveNonBlocking));

    // Another process, with a device object of its own, is refused too.
    const std::string folder = fixture.folder();
    // The child calls _exit, so neither destructors nor the test framework's exit steps run a
    // second time there. Its result travels in the exit code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto elsewhere = std::make_shared<SimulatedDevice>(folder);
        auto connection = open(*elsewhere);
        AfcFileHandle handle = 0;
        // Zero needs a connection and an open file as well as a refused lock, so a child that
        // fails earlier does not pass for one that was refused.
        const bool refused = connection && connection->openFile(lockFile, AfcOpenMode::ReadWrite, handle) &&
                             !connection->lockFile(handle, AfcLockOp::ExclusiveNonBlocking);
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    // Waits before the unlock below, because the lock has to be held for as long as the child
    // tries to take it. WIFEXITED rules out an end by a signal.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(afc->lockFile(mine, AfcLockOp::Unlock));
    EXPECT_TRUE(other->lockFile(theirs, AfcLockOp::ExclusiveNonBlocking));
    // Closing the file releases its lock.
    EXPECT_TRUE(other->closeFile(theirs));
    // The handle stayed open through the unlock and can take the lock again.
    EXPECT_TRUE(afc->lockFile(mine, AfcLockOp::ExclusiveNonBlocking));
}
