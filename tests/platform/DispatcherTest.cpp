#include "platform/QtDispatcher.h"

#include "support/ManualDispatcher.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using testsupport::ManualDispatcher;

TEST(ManualDispatcher, PostedTasksRunInOrderOnlyWhenPumped)
{
    ManualDispatcher dispatcher;
    std::string trace;
    dispatcher.post([&] { trace += "a"; });
    dispatcher.post([&] {
        trace += "b";
        dispatcher.post([&] { trace += "c"; }); // posted while running: runs in the same pump
    });
    EXPECT_EQ(trace, "");
    EXPECT_EQ(dispatcher.runPending(), 3);
    EXPECT_EQ(trace, "abc");
}

TEST(ManualDispatcher, DelaysRunAtTheirTimeOnTheVirtualClock)
{
    ManualDispatcher dispatcher;
    std::string trace;
    dispatcher.after(1000, [&] { trace += "1.0@" + std::to_string(dispatcher.now()) + " "; });
    dispatcher.after(100, [&] { trace += "0.1@" + std::to_string(dispatcher.now()) + " "; });
    dispatcher.after(5000, [&] { trace += "5.0 "; });
    dispatcher.after(1000, [&] { trace += "1.0b "; }); // same time: posting order
    dispatcher.advance(99);
    EXPECT_EQ(trace, "");
    dispatcher.advance(901);
    EXPECT_EQ(trace, "0.1@100 1.0@1000 1.0b ");
    EXPECT_EQ(dispatcher.now(), 1000);
    EXPECT_EQ(dispatcher.pendingTimers(), 1u);
    dispatcher.advance(4000);
    EXPECT_EQ(trace, "0.1@100 1.0@1000 1.0b 5.0 ");
}

TEST(ManualDispatcher, TimerSetFromATimerCountsFromItsOwnTime)
{
    ManualDispatcher dispatcher;
    long long ranAt = -1;
    dispatcher.after(100, [&] { dispatcher.after(200, [&] { ranAt = dispatcher.now(); }); });
    dispatcher.advance(1000);
    EXPECT_EQ(ranAt, 300);
}

TEST(ManualDispatcher, PostAndWaitRunsInlineOnMainAndWaitsFromWorkers)
{
    ManualDispatcher dispatcher;
    bool inline_ = false;
    dispatcher.postAndWait([&] { inline_ = dispatcher.isMainThread(); });
    EXPECT_TRUE(inline_);

    std::atomic<int> answer{0}; // written by the worker while the main thread polls it
    std::thread worker([&] { answer = dispatcher.call([&] { return dispatcher.isMainThread() ? 42 : -1; }); });
    ASSERT_TRUE(dispatcher.runUntil([&] { return answer != 0; }));
    worker.join();
    EXPECT_EQ(answer, 42);
}

TEST(ManualDispatcher, PostAndWaitCarriesTheTasksExceptionToTheWorker)
{
    ManualDispatcher dispatcher;
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            dispatcher.postAndWait([] { throw std::runtime_error("no"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    dispatcher.runUntil([&] { return caught.load(); });
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(QtDispatcher, PostAndWaitFromAWorkerRunsOnTheEventLoopThread)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    platform::QtDispatcher dispatcher;
    std::thread::id ranOn;
    std::string order;
    std::thread worker;
    QTimer::singleShot(0, [&] {
        worker = std::thread([&] {
            dispatcher.postAndWait([&] {
                ranOn = std::this_thread::get_id();
                order += "wait ";
            });
            dispatcher.post([&] { order += "post "; });
            dispatcher.after(20, [&] {
                order += "after";
                app.quit();
            });
        });
    });
    app.exec();
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(order, "wait post after");
}
