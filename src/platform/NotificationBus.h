#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <vector>

class QDBusConnection;
class QDBusMessage;

namespace platform {

// Notifications between our programs: each is broadcast on the D-Bus session
// bus as a signal named after the notification, carrying its named values,
// and reaches every observer of that name in every program of the user's
// session. Values travel as strings, integers, dates (whole seconds),
// lists and maps of these.
class NotificationBus : public QObject {
    Q_OBJECT
public:
    using Observer = std::function<void(const QVariantMap& userInfo)>;
    // Also told the unique bus name of the connection that sent the notification.
    using SenderObserver = std::function<void(const QVariantMap& userInfo, const QString& sender)>;
    // Asked first, with the sender alone: false passes the notification by
    // unread, which costs next to nothing however many a sender posts.
    using SenderFilter = std::function<bool(const QString& sender)>;

    // The well-known name that the one running ScriptRelay owns.
    static const QString& relayServiceName();

    explicit NotificationBus(QObject* parent = nullptr);
    ~NotificationBus() override;

    // False when there is no session bus.
    bool isConnected() const;
    // Any thread.
    void post(const QString& name, const QVariantMap& userInfo = {});
    // The same from `connection`, as another program on the bus would post it;
    // false when it could not be sent.
    static bool post(QDBusConnection& connection, const QString& name, const QVariantMap& userInfo = {});
    // Observers run on the thread that owns the bus object, in the order added.
    void observe(const QString& name, Observer observer);
    void observeWithSender(const QString& name, SenderObserver observer, SenderFilter wanted = {});
    void removeAllObservers();

    // The values as they travel, and back again.
    static QVariant toWire(const QVariant& value);
    static QVariant fromWire(const QVariant& value);

private Q_SLOTS:
    void deliver(const QDBusMessage& message);

private:
    struct Observing {
        SenderObserver observer;
        SenderFilter wanted;
    };
    std::map<QString, std::vector<Observing>> m_observers;
};

} // namespace platform
