#include "ScriptRelay.h"

#include "PlayerScript.h"
#include "ScriptRelayProtocol.h"

#include "platform/NotificationBus.h"

#include <QCoreApplication>
#include <QDateTime>

using namespace ScriptRelayProtocol;

ScriptRelay::ScriptRelay(platform::NotificationBus& bus, int idleQuitMs, QObject* parent) : QObject(parent), m_bus(bus)
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(idleQuitMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &ScriptRelay::quit);
    // The next request runs from a zero timer, which the event loop lets the
    // posted notifications pass: those already read from the bus are queued (a
    // flood's mostly dropped) before it, so that each sender's turn is known.
    m_nextTimer.setSingleShot(true);
    m_nextTimer.setInterval(0);
    connect(&m_nextTimer, &QTimer::timeout, this, &ScriptRelay::runNext);
}

void ScriptRelay::init()
{
    m_bus.observe(kRespondIfReady, [this](const QVariantMap&) { respondIfReady(); });
    m_bus.observeWithSender(
        kExecuteScript, [this](const QVariantMap& request, const QString& sender) { queueScript(sender, request); },
        [this](const QString& sender) { return !m_queue.full(sender); });
    m_bus.observeWithSender(kQuit, [this](const QVariantMap&, const QString& sender) { queueQuit(sender); });
    applescriptRunnerIsReady();
    resetAutomaticQuitTimer();
}

void ScriptRelay::applescriptRunnerIsReady()
{
    m_bus.post(kIsReady);
}

// Any program may ask at any time: asking is no work, so the relay still quits
// when idle however often it is asked.
void ScriptRelay::respondIfReady()
{
    applescriptRunnerIsReady();
}

void ScriptRelay::queueScript(const QString& sender, const QVariantMap& request)
{
    // Nothing is said of a request dropped: its sender has more waiting than any program needs.
    if (m_queue.push(sender, request))
        scheduleNext();
}

void ScriptRelay::queueQuit(const QString& sender)
{
    m_queue.pushQuit(sender);
    scheduleNext();
}

void ScriptRelay::scheduleNext()
{
    if (!m_nextTimer.isActive() && !m_quit && !m_queue.empty())
        m_nextTimer.start();
}

void ScriptRelay::runNext()
{
    if (m_quit)
        return;
    const std::optional<RelayRequestQueue::Entry> next = m_queue.pop();
    if (!next)
        return;
    if (next->quit) {
        quit();
        return;
    }
    executeScript(next->request);
    scheduleNext();
}

void ScriptRelay::executeScript(const QVariantMap& request)
{
    const QString function = request.value(kFunction).toString();
    PlayerScript script;
    PlayerScript::Outcome outcome;
    // A whole script (no handler named) has nothing to run.
    if (script.load(request.value(kPath).toString()) && !function.isEmpty())
        outcome = script.call(function, descriptorForArray(request.value(kArguments).toList()));

    const QString reply = replyFor(function);
    if (!reply.isEmpty()) {
        QVariantMap answer{{kUniqueID, request.value(kUniqueID)}};
        const QString resultKey = function == kImportDummyTrack ? kDummyTrackPath : kPersistentId;
        // An added track's reply carries a result only when there is one.
        if (outcome.result || function != kAddTrack)
            answer.insert(resultKey, outcome.result.value_or(QString()));
        if (outcome.error)
            answer.insert(kError, *outcome.error);
        m_bus.post(reply, answer);
    }
    resetAutomaticQuitTimer();
}

void ScriptRelay::quit()
{
    if (m_quit)
        return;
    m_quit = true;
    m_idleTimer.stop();
    m_bus.post(kDidQuit);
    m_bus.removeAllObservers();
    QCoreApplication::exit(0);
}

void ScriptRelay::resetAutomaticQuitTimer()
{
    if (!m_quit)
        m_idleTimer.start();
}

QVariantList ScriptRelay::descriptorForArray(const QVariantList& arguments)
{
    QVariantList list;
    for (const QVariant& argument : arguments) {
        switch (argument.typeId()) {
        case QMetaType::QString: list.append(cleanUpString(argument.toString())); break;
        case QMetaType::Int: list.append(argument.toInt()); break;
        case QMetaType::LongLong: list.append(QDateTime::fromSecsSinceEpoch(argument.toLongLong())); break;
        case QMetaType::QVariantList: list.append(QVariant(descriptorForArray(argument.toList()))); break;
        default: break;
        }
    }
    return list;
}
