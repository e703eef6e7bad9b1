#pragma once

#include "platform/NotificationCenter.h"

class QThread;

namespace SRVD {

// Posts on `center` from `thread` and waits until the observers have run
// there; at once when `thread` is the calling thread. The target thread must
// run an event loop, or the call never returns.
void postNotificationOnThread(platform::NotificationCenter& center, const platform::PostedNotification& notification,
                              QThread* thread);
void postNotificationNameOnThread(platform::NotificationCenter& center, const QString& name, QThread* thread,
                                  QObject* object);
void postNotificationNameOnThread(platform::NotificationCenter& center, const QString& name, QThread* thread,
                                  QObject* object, const QVariantMap& userInfo);

} // namespace SRVD
