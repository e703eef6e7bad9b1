#include "QueuedTask.h"

// GCC says it builds for ThreadSanitizer one way, clang another.
#if defined(__SANITIZE_THREAD__)
#define QUENBAR_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENBAR_TSAN 1
#endif
#endif

#if defined(QUENBAR_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace {

void handOver([[maybe_unused]] const void* sync)
{
#if defined(QUENBAR_TSAN)
    __tsan_release(const_cast<void*>(sync));
#endif
}

void takeOver([[maybe_unused]] const void* sync)
{
#if defined(QUENBAR_TSAN)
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
