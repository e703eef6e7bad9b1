#pragma once

#include "scriptrelay/ScriptRelayProtocol.h"

#include "platform/NotificationBus.h"
#include "support/SpinUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace relaytest {

inline bool relayRuns()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        platform::NotificationBus::relayServiceName());
}

// Whether a process of our relay program is alive, on the bus or not: each
// request made while no relay is ready starts one, and on a loaded machine one
// may take the bus name long after the others have gone.
inline bool relayProcessesLeft()
{
    const QString relay = QFileInfo(QStringLiteral(QUENBAR_SCRIPTRELAY)).canonicalFilePath();
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(processes.begin(), processes.end(), [&](const QString& pid) {
        // An ended process waiting to be reaped has no program any more.
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == relay;
    });
}

// Ends every relay this test started, one still starting included, so that none
// answers the next test: asks the one on the bus to quit until no relay process
// is left and the bus has seen the last one go.
inline bool stopRelay(platform::NotificationBus& bus)
{
    QElapsedTimer sinceAsked;
    return testsupport::spinUntil([&] {
        // Processes first: once none is left, a name still on the bus can only go.
        const bool processesLeft = relayProcessesLeft();
        const bool running = relayRuns();
        if (!processesLeft && !running)
            return true;
        if (running && (!sinceAsked.isValid() || sinceAsked.elapsed() > 200)) {
            bus.post(ScriptRelayProtocol::kQuit);
            sinceAsked.start();
        }
        return false;
    });
}

// Sends `count` well-formed requests to import `beep` with the configuration
// `config` from `sender`, another program on the bus; false when one could not
// be sent. Their replies are told apart by isFlood().
inline bool flood(QDBusConnection& sender, const QString& config, const QString& beep, int count)
{
    using namespace ScriptRelayProtocol;
    for (int i = 0; i < count; ++i)
        if (!platform::NotificationBus::post(sender, kExecuteScript,
                                             {{kPath, config},
                                              {kFunction, kImportDummyTrack},
                                              {kArguments, QVariantList{beep}},
                                              {kUniqueID, QStringLiteral("flood-%1").arg(i)}}))
            return false;
    return true;
}

inline bool isFlood(const QVariantMap& reply)
{
    return reply.value(ScriptRelayProtocol::kUniqueID).toString().startsWith(QLatin1String("flood-"));
}

} // namespace relaytest
