#include "platform/Workers.h"
#include "platform/SerialWorkQueue.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

TEST(Workers, RunDetachedAndSurviveEscapingExceptions)
{
    auto& workers = platform::Workers::sharedInstance();
    std::atomic<int> done{0};
    for (int i = 0; i < 5; ++i)
        workers.start("count", [&] { ++done; });
    workers.start("throws", [] { throw std::runtime_error("escaped"); });
    ASSERT_TRUE(workers.waitForAll(testsupport::kHangBound));
    EXPECT_EQ(done.load(), 5);
    EXPECT_EQ(workers.running(), 0);
}

// A worker's thread carries its name as far as the system keeps it.
TEST(Workers, AWorkerRunsUnderItsName)
{
    platform::Workers workers;
    std::promise<std::string> seen;
    workers.start("Copy To Folder /DCIM", [&seen] {
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        seen.set_value(name);
    });
    std::future<std::string> named = seen.get_future();
    ASSERT_EQ(named.wait_for(testsupport::kHangBound), std::future_status::ready);
    EXPECT_EQ(named.get(), "Copy To Folder ");
    ASSERT_TRUE(workers.waitForAll(testsupport::kHangBound));
}

// Whoever waits for the workers may free what their captures use: a worker
// still counts as running until what it holds is gone.
TEST(Workers, AWorkerRunsUntilWhatItHoldsIsGone)
{
    platform::Workers workers;
    std::promise<void> destroying;
    std::promise<void> release;
    int runningWhileDestroyed = -1;
    struct Held {
        std::function<void()> onDestroy;
        ~Held()
        {
            if (onDestroy)
                onDestroy();
        }
    };
    auto held = std::make_shared<Held>();
    held->onDestroy = [&, gone = release.get_future().share()] {
        destroying.set_value();
        gone.wait();
    };
    std::future<void> destroyed = destroying.get_future();
    workers.start("holds", [held = std::move(held)] {});
    ASSERT_EQ(destroyed.wait_for(testsupport::kHangBound), std::future_status::ready);
    runningWhileDestroyed = workers.running();
    release.set_value();
    ASSERT_TRUE(workers.waitForAll(testsupport::kHangBound));
    EXPECT_EQ(runningWhileDestroyed, 1);
}

TEST(SerialWorkQueue, RunsItemsOneAtATimeInOrderPastAFailingOne)
{
    auto& workers = platform::Workers::sharedInstance();
    platform::SerialWorkQueue queue(workers, "serial");
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 20; ++i) {
        queue.enqueue([&, i] {
            if (++running > 1)
                overlapped = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            order.push_back(i);
            --running;
        });
        if (i == 10)
            queue.enqueue([] { throw std::runtime_error("one item fails"); });
    }
    ASSERT_TRUE(workers.waitForAll(testsupport::kHangBound));
    EXPECT_FALSE(overlapped);
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}
