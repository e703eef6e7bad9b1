#include "SerialWorkQueue.h"

#include "Workers.h"

namespace platform {

SerialWorkQueue::SerialWorkQueue(Workers& workers, std::string name) : m_workers(workers), m_name(std::move(name)) {}

void SerialWorkQueue::enqueue(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(work));
    if (m_draining)
        return;
    m_draining = true;
    try {
        m_workers.start(m_name, [this] { drain(); });
    } catch (...) {
        m_queue.pop_back();
        m_draining = false;
        throw;
    }
}

void SerialWorkQueue::drain()
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                m_draining = false;
                return;
            }
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            work();
        } catch (...) {
            // Each item reports its own failures; the queue goes on.
        }
    }
}

} // namespace platform
