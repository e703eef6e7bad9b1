#pragma once

#include <functional>

namespace platform {

// A task handed to another thread through Qt's event queue, as the functor of
// a queued or blocking QMetaObject::invokeMethod. Qt orders the handing
// thread's work before the task, and the task before a blocking caller's
// return, with locks of its own that ThreadSanitizer sees only in a Qt built
// for it. In a ThreadSanitizer build this tells it the same order; in others
// it is only the task.
class QueuedTask {
public:
    // `waiter`: for a blocking call, an address of the caller's that it passes
    // to returned() once the call is back.
    explicit QueuedTask(std::function<void()> task, const void* waiter = nullptr);
    // The last move puts the task in Qt's call object, just before it is queued.
    QueuedTask(QueuedTask&& other) noexcept;
    QueuedTask(const QueuedTask&) = delete;
    QueuedTask& operator=(const QueuedTask&) = delete;
    QueuedTask& operator=(QueuedTask&&) = delete;
    // Whichever thread lets go of Qt's call object last frees the task.
    ~QueuedTask();

    void operator()();

    // Orders the task of a blocking call before what its caller does next.
    static void returned(const void* waiter);

private:
    std::function<void()> m_task;
    const void* m_waiter;
};

} // namespace platform
