#include "platform/mobiledevice/GuardedAfcConnection.h"
#include "support/HangBound.h"
#include "support/SilentAfc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using platform::mobiledevice::AfcInfo;
using platform::mobiledevice::GuardedAfcConnection;
using testsupport::SilentAfc;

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
