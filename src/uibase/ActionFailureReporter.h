#pragma once

#include <QString>

#include <exception>

class MainWindowServices;
class QBAlertManager;
class QBLogsManager;

namespace platform {
class Dispatcher;
}

// The handler at the top of a user action or worker of the browser: the user
// sees the failure in an alert, the loading sheet goes away and the error log
// records it. Any thread.
class ActionFailureReporter {
public:
    ActionFailureReporter(QBAlertManager& alerts, QBLogsManager& logs, MainWindowServices& window,
                          platform::Dispatcher& dispatcher);

    // Alert {alertTitle, the handler text}; log entry "Error in <operation>".
    void report(const QString& alertTitle, const QString& operation, const std::exception_ptr& error);

private:
    QBAlertManager& m_alerts;
    QBLogsManager& m_logs;
    MainWindowServices& m_window;
    platform::Dispatcher& m_dispatcher;
};
