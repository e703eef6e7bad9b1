#pragma once

#include "scriptrelay/ScriptRelayProtocol.h"

#include "platform/NotificationBus.h"
#include "support/SpinUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>

namespace relaytest {

inline bool relayRuns()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        platform::NotificationBus::relayServiceName());
}

// Ends every relay on the bus. A relay started by an earlier request may take
// the name only now, before it listens: ask until none has been seen for a while.
inline bool stopRelay(platform::NotificationBus& bus)
{
    QElapsedTimer sinceAsked;
    QElapsedTimer sinceGone;
    return testsupport::spinUntil([&] {
        if (!relayRuns()) {
            if (!sinceGone.isValid())
                sinceGone.start();
            return sinceGone.elapsed() >= 300;
        }
        sinceGone.invalidate();
        if (!sinceAsked.isValid() || sinceAsked.elapsed() > 200) {
            bus.post(ScriptRelayProtocol::kQuit);
            sinceAsked.start();
        }
        return false;
    });
}

} // namespace relaytest
