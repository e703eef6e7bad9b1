#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace platform {

class Workers;

// Work items run one after another, in the order queued, on one worker at a
// time. Queuing never waits: a worker is started when none is draining the
// queue, and it ends once the queue is empty.
class SerialWorkQueue {
public:
    SerialWorkQueue(Workers& workers, std::string name);

    void enqueue(std::function<void()> work);

private:
    void drain();

    Workers& m_workers;
    const std::string m_name;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    bool m_draining = false;
};

} // namespace platform
