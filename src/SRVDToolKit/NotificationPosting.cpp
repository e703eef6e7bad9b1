#include "NotificationPosting.h"

#include "platform/QueuedTask.h"

#include <QMetaObject>
#include <QThread>

namespace SRVD {

void postNotificationOnThread(platform::NotificationCenter& center, const platform::PostedNotification& notification,
                              QThread* thread)
{
    if (!thread || thread == QThread::currentThread()) {
        center.postNotification(notification);
        return;
    }
    // A context object living on the target thread carries the call there.
    // It is deleted on that thread, where it lives.
    auto* context = new QObject;
    context->moveToThread(thread);
    QMetaObject::invokeMethod(
        context,
        platform::QueuedTask([&center, &notification] { center.postNotification(notification); }, &notification),
        Qt::BlockingQueuedConnection);
    platform::QueuedTask::returned(&notification);
    context->deleteLater();
}

void postNotificationNameOnThread(platform::NotificationCenter& center, const QString& name, QThread* thread,
                                  QObject* object)
{
    postNotificationOnThread(center, platform::PostedNotification{name, object, {}}, thread);
}

void postNotificationNameOnThread(platform::NotificationCenter& center, const QString& name, QThread* thread,
                                  QObject* object, const QVariantMap& userInfo)
{
    postNotificationOnThread(center, platform::PostedNotification{name, object, userInfo}, thread);
}

} // namespace SRVD
