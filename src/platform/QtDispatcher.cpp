#include "QtDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace {

// Qt orders a posting thread's work before the task it posts, and a task
// before the return of the thread that waits for it, with locks of its own
// that ThreadSanitizer sees only in a Qt built for it. These tell it the same
// order; in other builds they are nothing.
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

// A task on its way through Qt's event queue. Its last move puts it in Qt's
// call object just before that is queued; the thread that runs it and
// whichever thread frees it after are ordered after that move.
class QueuedTask {
public:
    explicit QueuedTask(Dispatcher::Task task) : m_task(std::move(task)) {}
    QueuedTask(QueuedTask&& other) noexcept : m_task(std::move(other.m_task)) { handOver(this); }
    QueuedTask(const QueuedTask&) = delete;
    QueuedTask& operator=(const QueuedTask&) = delete;
    QueuedTask& operator=(QueuedTask&&) = delete;
    ~QueuedTask() { takeOver(this); }

    void operator()()
    {
        takeOver(this);
        m_task();
        handOver(this);
    }

private:
    Dispatcher::Task m_task;
};

} // namespace

QtDispatcher::QtDispatcher() : m_context(new QObject) {}

QtDispatcher::~QtDispatcher()
{
    delete m_context;
}

void QtDispatcher::post(Task task)
{
    QMetaObject::invokeMethod(m_context, QueuedTask(std::move(task)), Qt::QueuedConnection);
}

void QtDispatcher::postAndWait(Task task)
{
    if (isMainThread()) {
        task();
        return;
    }
    std::exception_ptr error;
    QueuedTask call([&] {
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        handOver(&error);
    });
    QMetaObject::invokeMethod(m_context, std::move(call), Qt::BlockingQueuedConnection);
    takeOver(&error);
    if (error)
        std::rethrow_exception(error);
}

void QtDispatcher::after(int ms, Task task)
{
    if (isMainThread()) {
        QTimer::singleShot(ms, m_context, std::move(task));
        return;
    }
    post([this, ms, task = std::move(task)]() mutable { QTimer::singleShot(ms, m_context, std::move(task)); });
}

bool QtDispatcher::isMainThread() const
{
    return QThread::currentThread() == m_context->thread();
}

} // namespace platform
