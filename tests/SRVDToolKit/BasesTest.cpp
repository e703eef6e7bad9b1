#include "SRVDToolKit/ErrorInfo.h"
#include "SRVDToolKit/Exception.h"
#include "SRVDToolKit/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace SRVD;

TEST(ErrorInfo, ConstructorsFillTheUnknownTexts)
{
    struct Row {
        ErrorInfo info;
        int code;
        const char* message;
        const char* stack;
    };
    const Row rows[] = {
        {ErrorInfo(), 0, "Unknown Error", "Unknown Stack Trace"},
        {ErrorInfo(7), 7, "Unknown Error", "Unknown Stack Trace"},
        {ErrorInfo(7, "m"), 7, "m", "Unknown Stack Trace"},
        {ErrorInfo(std::string("m")), 0, "m", "Unknown Stack Trace"},
        {ErrorInfo(7, "m", "s"), 7, "m", "s"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.info.code(), row.code);
        EXPECT_EQ(row.info.message(), row.message);
        EXPECT_EQ(row.info.stackTrace(), row.stack);
    }
    ErrorInfo* slot = nullptr;
    reportError(&slot, "why");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->message(), "why");
    delete slot;
    reportError(nullptr, "nobody listens"); // a null slot wants no record
}

TEST(Exception, DefaultsCopiesAndThrowing)
{
    EXPECT_STREQ(Exception().what(), "Unknown exception");
    EXPECT_EQ(Exception(3).message(), "Unknown exception");
    const Exception original(4, "four");
    const Exception copy(original);
    EXPECT_EQ(copy.code(), 4);
    EXPECT_STREQ(copy.what(), "four");
    try {
        throwException("site");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 0);
        EXPECT_EQ(e.message(), "site");
    }
}

TEST(Mutex, FlagFollowsLockAndUnlock)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.unlock()); // nothing to release
    EXPECT_FALSE(mutex.isLocked());
    EXPECT_TRUE(mutex.lock());
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_FALSE(mutex.unlock());
    EXPECT_TRUE(mutex.tryLock());
    EXPECT_FALSE(mutex.unlock());
}

TEST(Mutex, TryLockFromAnotherThreadFailsWhileHeld)
{
    Mutex mutex;
    ASSERT_TRUE(mutex.lock());
    std::atomic<bool> tried{false}, got{true}, stillHeld{false};
    std::thread other([&] {
        got = mutex.tryLock();
        // Error-checking: a thread that does not hold it cannot release it.
        stillHeld = mutex.unlock();
        tried = true;
    });
    other.join();
    EXPECT_TRUE(tried);
    EXPECT_FALSE(got);
    EXPECT_TRUE(stillHeld);
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_FALSE(mutex.unlock());
    EXPECT_FALSE(mutex.isLocked());
}

TEST(Mutex, ForeignUnlocksNeverKeepTheHolderFromReleasing)
{
    Mutex mutex;
    std::atomic<bool> done{false};
    std::thread foreign([&] {
        while (!done)
            mutex.unlock();
    });
    int stuck = 0;
    for (int i = 0; i < 300000; ++i) {
        mutex.lock();
        mutex.unlock();
        // Released for real: taking it again at once must work.
        if (mutex.tryLock())
            mutex.unlock();
        else
            ++stuck;
    }
    done = true;
    foreign.join();
    EXPECT_EQ(stuck, 0);
    EXPECT_FALSE(mutex.isLocked());
}
