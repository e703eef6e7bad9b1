#include "platform/mobiledevice/GuardedAfcConnection.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using platform::mobiledevice::AfcFileHandle;
using platform::mobiledevice::AfcInfo;
using platform::mobiledevice::AfcLinkKind;
using platform::mobiledevice::AfcLockOp;
using platform::mobiledevice::AfcOpenMode;
using platform::mobiledevice::GuardedAfcConnection;

namespace {

// A device that stopped answering: every request waits until the connection
// is interrupted, then fails, as a request on a shut-down socket does.
class SilentAfc final : public platform::mobiledevice::AfcConnection {
public:
    bool deviceInfo(AfcInfo&) override { return wait(); }
    bool fileInfo(const std::string&, AfcInfo&) override { return answersInfo || wait(); }
    bool readDirectory(const std::string&, std::vector<std::string>&) override { return wait(); }
    bool openFile(const std::string&, AfcOpenMode, AfcFileHandle&) override { return wait(); }
    bool readFile(AfcFileHandle, char*, std::size_t, std::size_t&) override { return wait(); }
    bool writeFile(AfcFileHandle, const char*, std::size_t, std::size_t&) override { return wait(); }
    bool lockFile(AfcFileHandle, AfcLockOp) override { return wait(); }
    bool closeFile(AfcFileHandle) override { return wait(); }
    bool makeDirectory(const std::string&) override { return wait(); }
    bool removePath(const std::string&) override { return wait(); }
    bool renamePath(const std::string&, const std::string&) override { return wait(); }
    bool makeLink(AfcLinkKind, const std::string&, const std::string&) override { return wait(); }
    bool isLost() const override { return interrupts > 0; }
    void interrupt() override
    {
        {
            std::lock_guard lock(mutex);
            ++interrupts;
        }
        changed.notify_all();
    }

    std::atomic<int> interrupts{0};
    // File information is answered at once.
    std::atomic<bool> answersInfo{false};
    // Requests waiting for an answer now.
    std::atomic<int> waiting{0};

private:
    bool wait()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.wait(lock, [this] { return interrupts > 0; });
        --waiting;
        return false;
    }

    std::mutex mutex;
    std::condition_variable changed;
};

} // namespace

TEST(GuardedAfcConnection, ARequestNeverAnsweredFailsOnceTheBoundPasses)
{
    const auto silent = std::make_shared<SilentAfc>();
    GuardedAfcConnection guarded(silent, std::chrono::milliseconds(50));
    std::vector<std::string> names;
    EXPECT_FALSE(guarded.readDirectory("/", names));
    EXPECT_EQ(silent->interrupts, 1);
    EXPECT_TRUE(guarded.isLost());
    EXPECT_TRUE(guarded.stoppedAnswering());
    EXPECT_FALSE(guarded.removePath("/later")); // at once: the connection is gone
}

// Holders on two threads share the connection: the device answering one of
// them says nothing of the other, which is still given up.
TEST(GuardedAfcConnection, ARequestStillUnderWayWhenAnotherIsAnsweredFailsOnceTheBoundPasses)
{
    const auto silent = std::make_shared<SilentAfc>();
    silent->answersInfo = true;
    GuardedAfcConnection guarded(silent, std::chrono::milliseconds(200));
    std::atomic<bool> listed{true};
    std::thread holder([&] {
        std::vector<std::string> names;
        listed = guarded.readDirectory("/", names);
    });
    ASSERT_TRUE(testsupport::pollUntil([&] { return silent->waiting == 1; }));
    AfcInfo info;
    EXPECT_TRUE(guarded.fileInfo("/a.txt", info));
    // Bounds a hang: without the bound, the listing would wait for ever.
    const bool ended = testsupport::pollUntil([&] { return silent->interrupts > 0; });
    if (!ended)
        silent->interrupt();
    holder.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(listed);
    EXPECT_EQ(silent->interrupts, 1);
}

TEST(GuardedAfcConnection, AGraceGivenFromAnotherThreadEndsTheRequestUnderWay)
{
    const auto silent = std::make_shared<SilentAfc>();
    GuardedAfcConnection guarded(silent, std::chrono::hours(1));
    std::atomic<bool> done{false};
    std::thread holder([&] {
        char byte = 0;
        std::size_t moved = 0;
        EXPECT_FALSE(guarded.readFile(1, &byte, 1, moved));
        done = true;
    });
    guarded.interruptAfter(std::chrono::milliseconds(10));
    holder.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(silent->interrupts, 1);
    // Given up by its holder, not for the device's silence.
    EXPECT_FALSE(guarded.stoppedAnswering());
}

// A holder that finishes within its grace keeps the connection it shares with others.
TEST(GuardedAfcConnection, DroppedBeforeItsGraceItLeavesTheConnectionAlone)
{
    const auto silent = std::make_shared<SilentAfc>();
    {
        GuardedAfcConnection guarded(silent, std::chrono::hours(1));
        guarded.interruptAfter(std::chrono::hours(1));
    }
    EXPECT_EQ(silent->interrupts, 0);
}
