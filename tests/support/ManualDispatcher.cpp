#include "ManualDispatcher.h"

#include <exception>

namespace testsupport {

ManualDispatcher::ManualDispatcher() : m_mainThread(std::this_thread::get_id()) {}

void ManualDispatcher::post(Task task)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
    m_wake.notify_all();
}

void ManualDispatcher::postAndWait(Task task)
{
    if (isMainThread()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr error;
    post([&] {
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

void ManualDispatcher::after(int ms, Task task)
{
    std::lock_guard lock(m_mutex);
    m_timers.emplace(std::make_pair(m_now + (ms < 0 ? 0 : ms), m_sequence++), std::move(task));
}

bool ManualDispatcher::isMainThread() const
{
    return std::this_thread::get_id() == m_mainThread;
}

int ManualDispatcher::runPending()
{
    int ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return ran;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
        ++ran;
    }
}

void ManualDispatcher::advance(int ms)
{
    long long target;
    {
        std::lock_guard lock(m_mutex);
        target = m_now + ms;
    }
    runPending();
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            auto first = m_timers.begin();
            if (first == m_timers.end() || first->first.first > target)
                break;
            m_now = first->first.first;
            task = std::move(first->second);
            m_timers.erase(first);
        }
        task();
        runPending();
    }
    std::lock_guard lock(m_mutex);
    m_now = target;
}

long long ManualDispatcher::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

std::size_t ManualDispatcher::pendingTimers() const
{
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

} // namespace testsupport
