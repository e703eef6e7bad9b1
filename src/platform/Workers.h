#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace platform {

// Detached worker threads, one per request. The program waits for them only at
// quit; an exception that escapes a worker is reported instead of ending the process.
class Workers {
public:
    static Workers& sharedInstance();

    // Runs `work` on a new detached thread named `name`; throws
    // std::system_error when no thread can be made.
    void start(std::string name, std::function<void()> work);
    int running() const;
    // Waits until no worker runs or the time is up; true when none runs.
    bool waitForAll(std::chrono::milliseconds timeout);

private:
    void finished();

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};

} // namespace platform
