#pragma once

#include "RelayRequestQueue.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

namespace platform {
class NotificationBus;
}

// The helper program's one object: answers the program's notifications by
// running the player library's handlers, one request at a time on the main
// thread, and quits after a while without messages. Requests wait in a queue
// per sender, bounded, and senders take turns: whatever another program on the
// bus floods it with, the relay's memory stays small and a request waits
// behind at most one of each other sender's.
class ScriptRelay : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleQuitMs = 60000;

    ScriptRelay(platform::NotificationBus& bus, int idleQuitMs, QObject* parent = nullptr);

    // Observes the requests, announces itself and starts the idle timer.
    void init();
    void applescriptRunnerIsReady();
    void respondIfReady();
    void executeScript(const QVariantMap& request);
    // Queued in the sender's turn.
    void queueScript(const QString& sender, const QVariantMap& request);
    void queueQuit(const QString& sender);
    // Announces that it quits and ends the event loop; only the first call counts.
    void quit();
    // The idle time counts from the start or the last request.
    void resetAutomaticQuitTimer();

    // The parameters as the handlers take them: texts, integers, dates (sent
    // as whole seconds) and nested lists; anything else is left out.
    static QVariantList descriptorForArray(const QVariantList& arguments);
    static QString cleanUpString(const QString& text) { return text; }

private:
    // Runs the next entry once every notification that came meanwhile is
    // queued, so that each sender's turn is known.
    void runNext();
    void scheduleNext();

    platform::NotificationBus& m_bus;
    QTimer m_idleTimer;
    bool m_quit = false;
    RelayRequestQueue m_queue;
    QTimer m_nextTimer;
};
