#include "ActionFailureReporter.h"

#include "MainWindowServices.h"
#include "QBAlertManager.h"
#include "QBLogsManager.h"
#include "platform/Dispatcher.h"
#include "platform/Exception.h"

ActionFailureReporter::ActionFailureReporter(QBAlertManager& alerts, QBLogsManager& logs, MainWindowServices& window,
                                             platform::Dispatcher& dispatcher)
    : m_alerts(alerts), m_logs(logs), m_window(window), m_dispatcher(dispatcher)
{
}

void ActionFailureReporter::report(const QString& alertTitle, const QString& operation, const std::exception_ptr& error)
{
    const platform::Exception exception = platform::Exception::fromCurrent(error);
    m_alerts.postAlertWithDic({{QStringLiteral("title"), alertTitle},
                               {QStringLiteral("message"), QString::fromStdString(exception.handlerText())}});
    MainWindowServices& window = m_window;
    m_dispatcher.post([&window] { window.hideLoadingOnMainThread(); });
    m_logs.insertQuenbarLogWithTitle(QStringLiteral("Error in ") + operation, exception);
}
