#pragma once

#include "platform/Dispatcher.h"
#include "support/HangBound.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace testsupport {

// A dispatcher driven by the test: posted tasks wait until runPending(), and
// delayed tasks run when advance() moves the virtual clock past them. The
// thread that makes it counts as the main thread.
class ManualDispatcher : public platform::Dispatcher {
public:
    ManualDispatcher();

    void post(Task task) override;
    void postAndWait(Task task) override;
    void after(int ms, Task task) override;
    bool isMainThread() const override;

    // Runs posted tasks (also those they post) until none is left; returns how many ran.
    int runPending();
    // Moves the clock forward, running each due timer at its time, in order.
    void advance(int ms);
    long long now() const;
    std::size_t pendingTimers() const;
    // Runs posted tasks as they arrive until `done` holds or the real time is up.
    template <class Predicate>
    bool runUntil(Predicate done, std::chrono::milliseconds timeout = kHangBound)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (runPending() == 0) {
                if (std::chrono::steady_clock::now() >= deadline)
                    return done();
                // Workers may also change what `done` reads without posting: look again soon.
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return !m_queue.empty(); });
            }
        }
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    std::multimap<std::pair<long long, unsigned long long>, Task> m_timers;
    unsigned long long m_sequence = 0;
    long long m_now = 0;
    std::thread::id m_mainThread;
};

} // namespace testsupport
