#include "QueuedTask.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace {

void handOver([[maybe_unused]] const void* sync)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(sync));
#endif
}

void takeOver([[maybe_unused]] const void* sync)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(sync));
#endif
}

} // namespace

QueuedTask::QueuedTask(std::function<void()> task, const void* waiter) : m_task(std::move(task)), m_waiter(waiter) {}

QueuedTask::QueuedTask(QueuedTask&& other) noexcept : m_task(std::move(other.m_task)), m_waiter(other.m_waiter)
{
    handOver(this);
}

QueuedTask::~QueuedTask()
{
    takeOver(this);
}

void QueuedTask::operator()()
{
    takeOver(this);
    m_task();
    if (m_waiter)
        handOver(m_waiter);
    // Last: the thread that frees the task may do so as soon as this is done.
    handOver(this);
}

void QueuedTask::returned(const void* waiter)
{
    takeOver(waiter);
}

} // namespace platform
