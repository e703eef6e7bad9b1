#include "platform/DiskFlusher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using platform::DiskFlusher;

// A flush that takes as long as the disk does never holds up the writer; files
// asked for again while it runs are flushed once more, not once per request;
// and nothing pending is dropped when the flusher goes.
TEST(DiskFlusher, FlushesInTheBackgroundOncePerWaitingFileAndAllBeforeItGoes)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool diskFree = false;
    bool firstStarted = false;
    std::vector<std::string> synced;
    {
        DiskFlusher flusher([&](const std::string& path) {
            std::unique_lock lock(mutex);
            if (!firstStarted) {
                firstStarted = true;
                changed.notify_all();
                changed.wait(lock, [&] { return diskFree; }); // a slow disk
            }
            synced.push_back(path);
        });
        flusher.flush("settings");
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return firstStarted; });
        }
        // The first flush is still under way: these return at once and wait.
        for (int i = 0; i < 5; ++i) {
            flusher.flush("settings");
            flusher.flush("other");
        }
        {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(synced.empty());
            diskFree = true;
        }
        changed.notify_all();
    }
    EXPECT_EQ(synced, (std::vector<std::string>{"settings", "other", "settings"}));
}
