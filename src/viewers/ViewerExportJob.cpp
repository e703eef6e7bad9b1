#include "ViewerExportJob.h"

#include "platform/Dispatcher.h"
#include "platform/Workers.h"
#include "uibase/ActionFailureReporter.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBAlertManager.h"

ViewerExportJob::ViewerExportJob(Services services) : m_services(services) {}

void ViewerExportJob::start(Request request)
{
    if (request.files.empty()) {
        if (request.finished)
            request.finished({});
        return;
    }
    MainWindowServices& window = m_services.window;
    window.showLoading(false, request.loadingText, true);
    const auto runOn = request.runOn;
    // Taken before the request moves into the work.
    std::string workerName = request.operation.toStdString();
    auto work = [this, request = std::move(request)] { run(request); };
    if (runOn)
        runOn(std::move(work));
    else
        m_services.workers.start(std::move(workerName), std::move(work));
}

void ViewerExportJob::run(const Request& request)
{
    try {
        ReplaceConfirmation question(m_services.alerts, m_services.dispatcher, ReplaceConfirmation::Operation::Copy,
                                     request.severalItems, request.translationClass);
        // With one file to ask about, "No" keeps that file and the run goes on
        // to what is copied beside it.
        const bool several = request.severalItems;
        const ExportReport report = FolderExport::run(
            request.folder, request.files, [&question, several](const QString& name) {
                const ReplaceConfirmation::Answer answer = question.ask(name, false);
                return !several && answer == ReplaceConfirmation::Answer::Stop ? ReplaceConfirmation::Answer::Skip
                                                                               : answer;
            });
        MainWindowServices& window = m_services.window;
        QBAlertManager& alerts = m_services.alertManager;
        m_services.dispatcher.post([&window, &alerts, request, report] {
            window.hideLoading();
            if (!report.failed.isEmpty())
                alerts.showAlertWithDic(
                    {{QStringLiteral("title"), request.failureTitle},
                     {QStringLiteral("message"),
                      QStringLiteral("These files could not be written:\n") + report.failed.join(QLatin1Char('\n'))}});
            if (request.playSound && report.succeeded())
                window.playSound();
            if (request.finished)
                request.finished(report);
        });
    } catch (...) {
        m_services.failures.report(request.failureTitle, request.operation, std::current_exception());
    }
}
