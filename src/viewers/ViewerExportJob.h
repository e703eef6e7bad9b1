#pragma once

#include "FolderExport.h"

#include <QString>

#include <functional>
#include <vector>

class ActionFailureReporter;
class MainWindowServices;
class QBAlertManager;
struct QMetaObject;

namespace platform {
class AlertPresenter;
class Dispatcher;
class Workers;
} // namespace platform

// Runs a viewer's export on a worker of its own, behind the loading sheet:
// the replace questions come up on the main thread while the worker waits,
// one alert lists what could not be written, and the copy-ended sound plays
// only when something was written and nothing failed. An exception ends the run with the
// viewer's alert and an error-log entry.
class ViewerExportJob {
public:
    struct Services {
        platform::Workers& workers;
        platform::Dispatcher& dispatcher;
        MainWindowServices& window;
        QBAlertManager& alertManager;
        // The replace questions.
        platform::AlertPresenter& alerts;
        ActionFailureReporter& failures;
    };

    struct Request {
        QString folder;
        std::vector<ExportFile> files;
        QString loadingText;
        // The alert title of a failure, and the writer's name for the error log.
        QString failureTitle;
        QString operation;
        // The question's buttons are translated for this class.
        const QMetaObject* translationClass = nullptr;
        // "Cancel" and "Apply to all" in the question (several files, each asked for).
        bool severalItems = false;
        // Opening: no sound; then, on the main thread, what the run wrote.
        bool playSound = true;
        // Where the run goes; none: a worker of its own.
        std::function<void(std::function<void()> work)> runOn;
        std::function<void(const ExportReport&)> finished;
    };

    explicit ViewerExportJob(Services services);

    // Main thread. A request without files only tells `finished` that nothing
    // was written.
    void start(Request request);
    // The worker's body; any thread but the main one (it waits for the main thread).
    void run(const Request& request);

private:
    Services m_services;
};
