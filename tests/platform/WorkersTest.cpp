#include "platform/Workers.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(Workers, RunDetachedAndSurviveEscapingExceptions)
{
    auto& workers = platform::Workers::sharedInstance();
    std::atomic<int> done{0};
    for (int i = 0; i < 5; ++i)
        workers.start("count", [&] { ++done; });
    workers.start("throws", [] { throw std::runtime_error("escaped"); });
    ASSERT_TRUE(workers.waitForAll(std::chrono::seconds(10)));
    EXPECT_EQ(done.load(), 5);
    EXPECT_EQ(workers.running(), 0);
}
