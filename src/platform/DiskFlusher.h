#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace platform {

// Gets files that were already written safely (a complete file renamed into
// place) onto the disk in the background, so that the thread that wrote them
// never waits for the disk: under a large copy a flush can take hundreds of
// milliseconds. A file asked for again before its flush began is flushed once.
// What is pending when the flusher is destroyed is flushed before it goes.
class DiskFlusher {
public:
    using Sync = std::function<void(const std::string& path)>;

    // `sync` stands in for the flush of one file and its folder (for tests).
    explicit DiskFlusher(Sync sync = syncFileAndFolder);
    ~DiskFlusher();
    DiskFlusher(const DiskFlusher&) = delete;
    DiskFlusher& operator=(const DiskFlusher&) = delete;

    // Returns at once; the flush follows on the flusher's own thread.
    void flush(const std::string& path);

    static void syncFileAndFolder(const std::string& path);

private:
    void run();

    const Sync m_sync;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<std::string> m_pending;
    bool m_stopping = false;
    std::thread m_thread; // started with the first flush
};

} // namespace platform
