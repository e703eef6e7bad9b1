#pragma once

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

namespace platform {
class NotificationBus;
}

// The helper program's one object: answers the program's notifications by
// running the player library's handlers, one request at a time on the main
// thread, and quits after a while without messages.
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
    // Announces that it quits and ends the event loop; only the first call counts.
    void quit();
    // The idle time counts from the start or the last request.
    void resetAutomaticQuitTimer();

    // The parameters as the handlers take them: texts, integers, dates (sent
    // as whole seconds) and nested lists; anything else is left out.
    static QVariantList descriptorForArray(const QVariantList& arguments);
    static QString cleanUpString(const QString& text) { return text; }

private:
    platform::NotificationBus& m_bus;
    QTimer m_idleTimer;
    bool m_quit = false;
};
