#include "SessionFixture.h"
#include "TransferFiles.h"

#include "device/PathFunctions.h"

#include "platform/mobiledevice/simulated/SimulatedFaultSettings.h"
#include "support/FileSizeLimit.h"
#include "support/HangBound.h"
#include "support/SyncRecorder.h"
#include "support/WriteFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using platform::mobiledevice::SimulatedFaultSettings;
using testsupport::FolderKind;
using testsupport::TempDir;
using testsupport::WriteFolder;

namespace {

using namespace transferfiles;

constexpr char kKept[] = "Another file took this name on your computer while the copy ran; it was kept.";

// Whether the file at `path` holds `expected`; a failure says where they differ, not all the bytes.
::testing::AssertionResult holds(const std::string& path, const std::string& expected)
{
    const std::string actual = TempDir::read(path);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << path << " holds " << actual.size() << " bytes, not the " << expected.size()
                                         << " expected; they differ from byte " << (differ.first - actual.begin());
}

bool isFifo(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Holds each caller until `count` callers have come (or the hang bound passed).
class Meeting {
public:
    explicit Meeting(int count) : m_count(count) {}
    void arrive()
    {
        std::unique_lock lock(m_mutex);
        if (++m_arrived == m_count)
            m_all.notify_all();
        m_all.wait_for(lock, testsupport::kHangBound, [this] { return m_arrived >= m_count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_all;
    const int m_count;
    int m_arrived = 0;
};

// Makes a folder append-only for as long as it lives: files can be made in
// it, but none renamed or removed. Where that cannot be done (no privilege
// for it, a file system without it), why not is in skipReason().
class AppendOnlyFolder {
public:
    explicit AppendOnlyFolder(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0 || ::ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) != 0) {
            m_skipReason = std::string("no append-only folder: ") + std::strerror(errno);
            return;
        }
        int flags = m_flags | FS_APPEND_FL;
        if (::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) != 0)
            m_skipReason = std::string("no append-only folder: ") + std::strerror(errno);
    }
    ~AppendOnlyFolder()
    {
        if (m_skipReason.empty())
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    AppendOnlyFolder(const AppendOnlyFolder&) = delete;
    AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;

    const std::string& skipReason() const { return m_skipReason; }

private:
    const int m_fd;
    int m_flags = 0;
    std::string m_skipReason;
};

// Copies from the device into a folder of each kind of file system this
// computer may write to: its own disk, one without unnamed files, a FUSE one.
// A second fixture is a second instance of the program with a phone of its own.
class iOSDeviceLocalWrites : public ::testing::TestWithParam<FolderKind> {
protected:
    void SetUp() override
    {
        if (out.path().empty())
            GTEST_SKIP() << out.skipReason();
    }

    SessionFixture f;
    WriteFolder out{GetParam(), f.dir.path()};
};

INSTANTIATE_TEST_SUITE_P(FileSystems, iOSDeviceLocalWrites, ::testing::ValuesIn(testsupport::allFolderKinds()),
                         [](const auto& info) { return testsupport::folderKindName(info.param); });

} // namespace

// Whole files and folders arrive; a stopped, broken-off or full-disk copy
// leaves what was there as it was, and nothing of its own.
TEST_P(iOSDeviceLocalWrites, CopiesArriveWholeAndOnesThatEndEarlyLeaveNothing)
{
    f.device.writeFile("Media/big.bin", pattern(3 * MiB + 1, 'b'));
    f.device.writeFile("Media/small.bin", pattern(100, 's'));
    f.device.writeFile("Media/empty.bin", "");
    f.device.writeFile("Media/Trip/day1.jpg", pattern(2 * MiB, 'd'));
    f.device.writeFile("Media/Trip/Notes/plan.txt", "plan");
    f.start();
    for (const char* name : {"big.bin", "small.bin", "empty.bin"}) {
        ASSERT_TRUE(f.session->copyFromDevice(std::string("/") + name, out.file(name), 0))
            << name << ": " << f.session->getLatestErrorMessage();
        EXPECT_TRUE(holds(out.file(name), TempDir::read(f.media(name))));
    }
    ASSERT_TRUE(f.session->copyItemsFromDevice({"/Trip"}, {out.file("Trip")})) << f.session->getLatestErrorMessage();
    EXPECT_TRUE(holds(out.file("Trip/day1.jpg"), pattern(2 * MiB, 'd')));
    EXPECT_EQ(TempDir::read(out.file("Trip/Notes/plan.txt")), "plan");

    const std::string mine = out.write("mine.bin", "the user's own");
    f.onEvent = [&](const SessionFixture::Event& e) {
        if (e.event == iOSDeviceEventProgress)
            f.session->stopCopying();
    };
    EXPECT_FALSE(f.session->copyFromDevice("/big.bin", mine, 0));
    EXPECT_FALSE(f.session->copyItemsFromDevice({"/big.bin"}, {out.file("stopped.bin")}));
    EXPECT_EQ(f.session->getLatestErrorMessage(), "");
    f.onEvent = nullptr;

    f.simulated()->faults().update([](SimulatedFaultSettings& s) { s.readError = {{"/big.bin", 2 * MiB + 5}}; });
    expectReadBreaksOff(*f.session, "/big.bin", mine, "the user's own", kDeviceFileAdvice);
    f.simulated()->faults().clear();
    {
        testsupport::FileSizeLimit full(MiB);
        EXPECT_FALSE(f.session->copyFromDevice("/big.bin", mine, 0));
        EXPECT_FALSE(f.session->copyFromDevice("/big.bin", out.file("full.bin"), 0));
    }
    EXPECT_EQ(f.session->getLatestErrorMessage().rfind("Error writing destination file (", 0), 0u);
    EXPECT_EQ(TempDir::read(mine), "the user's own");
    EXPECT_EQ(out.entries(), (std::set<std::string>{"big.bin", "small.bin", "empty.bin", "Trip", "mine.bin"}));
}

// A name that was free when the copy began is not replaced when another
// file takes it meanwhile (another instance's copy): that file is kept and
// the copy says so. A file that stood there when it began is replaced, by a
// copy already on the disk.
TEST_P(iOSDeviceLocalWrites, ANameTakenDuringTheCopyIsKeptAReplacedFileIsOnTheDiskFirst)
{
    f.device.writeFile("Media/photo.jpg", pattern(2 * MiB, 'p'));
    f.start();
    const std::string target = out.file("photo.jpg");
    f.onEvent = [&](const SessionFixture::Event& e) {
        if (e.event == iOSDeviceEventProgress && !std::filesystem::exists(target))
            out.write("photo.jpg", "another instance's copy");
    };
    EXPECT_FALSE(f.session->copyFromDevice("/photo.jpg", target, 0));
    EXPECT_EQ(f.session->getLatestErrorCode(), 11);
    EXPECT_EQ(f.session->getLatestErrorMessage(), "Error writing destination file (" + target + ").\n\n" + kKept);
    EXPECT_EQ(TempDir::read(target), "another instance's copy");
    EXPECT_EQ(out.entries(), std::set<std::string>{"photo.jpg"});

    testsupport::SyncRecorder::clear();
    ASSERT_TRUE(f.session->copyFromDevice("/photo.jpg", target, 0)) << f.session->getLatestErrorMessage();
    EXPECT_TRUE(holds(target, pattern(2 * MiB, 'p')));
    EXPECT_TRUE(testsupport::SyncRecorder::wasFlushed(target));
    EXPECT_EQ(out.entries(), std::set<std::string>{"photo.jpg"});
    f.onEvent = nullptr;
}

// Two phones' IMG_0001.JPG copied into one folder by two instances at once:
// one copy lands, the other is refused and says so; neither reports success
// over the other's bytes, and the copy that landed stays whole.
TEST_P(iOSDeviceLocalWrites, TwoInstancesCopyingOneNameNeverShareOrLoseACopy)
{
    SessionFixture other;
    const std::string mine = pattern(3 * MiB, 'm');
    const std::string theirs = pattern(3 * MiB, 't');
    f.device.writeFile("Media/DCIM/IMG_0001.JPG", mine);
    other.device.writeFile("Media/DCIM/IMG_0001.JPG", theirs);
    f.start();
    other.start();
    // Both are part-way through their copy before either ends it.
    Meeting meeting(2);
    for (SessionFixture* fixture : {&f, &other}) {
        fixture->onEvent = [&meeting, met = std::make_shared<bool>(false)](const SessionFixture::Event& e) {
            if (e.event == iOSDeviceEventProgress && !*met) {
                *met = true;
                meeting.arrive();
            }
        };
    }
    const std::string target = out.file("IMG_0001.JPG");
    bool copied[2] = {false, false};
    std::thread second([&] { copied[1] = other.session->copyItemsFromDevice({"/DCIM/IMG_0001.JPG"}, {target}); });
    copied[0] = f.session->copyItemsFromDevice({"/DCIM/IMG_0001.JPG"}, {target});
    second.join();

    ASSERT_NE(copied[0], copied[1]) << "exactly one copy lands";
    EXPECT_TRUE(holds(target, copied[0] ? mine : theirs));
    SessionFixture& refused = copied[0] ? other : f;
    EXPECT_EQ(refused.session->getLatestErrorCode(), 11);
    EXPECT_EQ(refused.session->getLatestErrorMessage(), "Error writing destination file (" + target + ").\n\n" + kKept);
    EXPECT_EQ(out.entries(), std::set<std::string>{"IMG_0001.JPG"});
    f.onEvent = other.onEvent = nullptr;
}

// Another instance that writes into the same folder clears away only what
// killed copies left, never a copy still under way.
TEST_P(iOSDeviceLocalWrites, AnotherInstancesCopyLeavesACopyUnderWayAlone)
{
    SessionFixture other;
    f.device.writeFile("Media/long.bin", pattern(4 * MiB, 'l'));
    other.device.writeFile("Media/short.txt", "short");
    f.start();
    other.start();
    bool otherCopied = false;
    f.onEvent = [&](const SessionFixture::Event& e) {
        if (e.event == iOSDeviceEventProgress && !otherCopied)
            otherCopied = other.session->copyFromDevice("/short.txt", out.file("short.txt"), 0);
    };
    ASSERT_TRUE(f.session->copyFromDevice("/long.bin", out.file("long.bin"), 0)) << f.session->getLatestErrorMessage();
    EXPECT_TRUE(otherCopied) << other.session->getLatestErrorMessage();
    EXPECT_TRUE(holds(out.file("long.bin"), pattern(4 * MiB, 'l')));
    EXPECT_EQ(TempDir::read(out.file("short.txt")), "short");
    EXPECT_EQ(out.entries(), (std::set<std::string>{"long.bin", "short.txt"}));
    f.onEvent = nullptr;
}

// A FIFO under the name earlier versions wrote a copy under neither holds up
// a copy nor keeps Stop from ending one, and is left as it is.
TEST_P(iOSDeviceLocalWrites, AFifoUnderAWorkNameHoldsUpNoCopy)
{
    // Small enough for the pipe, so that a copy stuck opening the FIFO can be let go.
    f.device.writeFile("Media/photo.jpg", pattern(60000, 'p'));
    f.start();
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "complete");
        const std::string target = out.file(stopped ? "stopped.jpg" : "photo.jpg");
        const std::string fifo = hiddenWorkPath(target, "partial");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        f.onEvent = [&](const SessionFixture::Event& e) {
            if (stopped && e.event == iOSDeviceEventProgress)
                f.session->stopCopying();
        };
        std::atomic<bool> ended{false};
        bool copied = !stopped;
        std::thread worker([&] {
            copied = f.session->copyFromDevice("/photo.jpg", target, 0);
            ended = true;
        });
        const bool endedInTime = testsupport::pollUntil([&] { return ended.load(); });
        // A reader lets a copy that waits to open the FIFO go on.
        const int reader = endedInTime ? -1 : ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        worker.join();
        if (reader >= 0)
            ::close(reader);
        ASSERT_TRUE(endedInTime) << "the copy waited for a reader of the FIFO";
        EXPECT_EQ(copied, !stopped) << f.session->getLatestErrorMessage();
        EXPECT_EQ(std::filesystem::exists(target), !stopped);
        EXPECT_TRUE(isFifo(fifo));
        ::unlink(fifo.c_str());
    }
    f.onEvent = nullptr;
    EXPECT_TRUE(holds(out.file("photo.jpg"), pattern(60000, 'p')));
    EXPECT_EQ(out.entries(), std::set<std::string>{"photo.jpg"});
}

// A folder that takes the copy's bytes but refuses it its name (EPERM: here
// an append-only folder, where nothing is renamed) is not called read-only:
// the alert says which step it refused.
TEST(iOSDeviceLocalWriteTexts, AFolderThatRefusesACopyItsNameIsNotCalledReadOnly)
{
    SessionFixture f;
    // Without unnamed files, the copy takes its name by a rename.
    const WriteFolder out(FolderKind::NoUnnamedFiles, f.dir.path());
    f.device.writeFile("Media/photo.jpg", "photo");
    f.start();
    const std::string target = out.file("photo.jpg");
    {
        const AppendOnlyFolder appendOnly(out.path());
        if (!appendOnly.skipReason().empty())
            GTEST_SKIP() << appendOnly.skipReason();
        EXPECT_FALSE(f.session->copyFromDevice("/photo.jpg", target, 0));
    }
    EXPECT_EQ(f.session->getLatestErrorMessage(), "Error writing destination file (" + target + ").\n\ncannot name " +
                                                      target + ": " + std::strerror(EPERM));
    EXPECT_FALSE(std::filesystem::exists(target));
}
