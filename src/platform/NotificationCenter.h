#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

// A notification of the program's in-process centre: a name, the object that
// sent it and named values.
struct PostedNotification {
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;
};

// The in-process notification centre: each post reaches, synchronously and on
// the posting thread, every observer registered for its name (and for its
// sender, or for any sender). Observers may register, unregister and post
// from inside a delivery.
class NotificationCenter {
public:
    using Observer = std::function<void(const PostedNotification&)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // `object` null observes every sender.
    Token addObserver(const QString& name, const QObject* object, Observer observer);
    void removeObserver(Token token);

    void postNotification(const PostedNotification& notification);
    void postNotification(const QString& name, QObject* object, const QVariantMap& userInfo = {});

private:
    struct Entry {
        QString name;
        const QObject* object;
        std::shared_ptr<Observer> observer;
    };

    std::recursive_mutex m_mutex;
    Token m_nextToken = 1;
    std::map<Token, Entry> m_entries;
};

} // namespace platform
