#include "QtDispatcher.h"

#include "QueuedTask.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace platform {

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
    QueuedTask call(
        [&] {
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
        },
        &error);
    QMetaObject::invokeMethod(m_context, std::move(call), Qt::BlockingQueuedConnection);
    QueuedTask::returned(&error);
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
