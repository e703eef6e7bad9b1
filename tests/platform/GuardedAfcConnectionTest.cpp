#include "platform/mobiledevice/GuardedAfcConnection.h"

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
    bool fileInfo(const std::string&, AfcInfo&) override { return wait(); }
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

private:
    bool wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return interrupts > 0; });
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
    EXPECT_FALSE(guarded.removePath("/later")); // at once: the connection is gone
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
