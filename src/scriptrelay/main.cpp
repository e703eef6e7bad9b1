#include "ScriptRelay.h"

#include "platform/NotificationBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

// ScriptRelay: the background helper that runs the player library's handlers
// for the program. One runs per session: a copy started while another owns
// the relay's bus name ends at once.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerService(platform::NotificationBus::relayServiceName()))
        return 0;

    bool idleOk = false;
    const int idleMs = qEnvironmentVariableIntValue("QUENBAR_RELAY_IDLE_MS", &idleOk);
    platform::NotificationBus notifications;
    ScriptRelay relay(notifications, idleOk && idleMs > 0 ? idleMs : ScriptRelay::kIdleQuitMs);
    relay.init();
    QCoreApplication::exec();
    relay.quit();
    // A round trip to the bus, so the last notifications are out before the process ends.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    return 0;
}
