#pragma once

#include "viewers/ViewerExportJob.h"

#include "browser/ActionFailureReporter.h"
#include "platform/SoundPlayer.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "platform/Workspace.h"
#include "shell/QBAlertManager.h"
#include "shell/QBInterfaceHandler.h"
#include "shell/QBLogsManager.h"
#include "support/InterfaceHandlerServices.h"
#include "support/ManualDispatcher.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TempDir.h"

// What a viewer's exports use of the program, with fakes that remember the
// sounds played and the files opened.
struct ViewerServices {
    class CountingSounds : public platform::SoundPlayer {
    public:
        bool play(const std::string&) override
        {
            ++played;
            return true;
        }
        int played = 0;
    };
    class RecordingWorkspace : public platform::Workspace {
    public:
        bool openURL(const QUrl&) override { return true; }
        bool openFile(const QString& path) override
        {
            opened << path;
            return true;
        }
        // Only the installed applications open files.
        bool openFileWithApplication(const QString& path, const QString& application) override
        {
            applicationsTried << application;
            if (!installed.contains(application))
                return false;
            opened << path;
            return true;
        }
        bool openFileAs(const QString& path, const QString& mimeType) override
        {
            openedAs << mimeType;
            opened << path;
            return true;
        }
        bool isApplicationRunning(const QString&) override { return false; }
        QStringList opened;
        QStringList installed;
        QStringList applicationsTried;
        QStringList openedAs;
    };

    ViewerServices() { defaults.setBool("veryFirstLaunch", false); }

    testsupport::TempDir temp;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ManualDispatcher dispatcher;
    testsupport::ScriptedAlertPresenter presenter;
    CountingSounds sounds;
    RecordingWorkspace workspace;
    platform::Workers workers;
    QBInterfaceHandler window{
        testsupport::interfaceHandlerServices(temp, defaults, dispatcher, presenter, sounds, workspace)};
    QBAlertManager alertManager{presenter, dispatcher, [] { return QString(); }};
    QBLogsManager logs{defaults, dispatcher, nullptr, QString::fromStdString(temp.file("logs")), "1.0", "12"};
    ActionFailureReporter failures{alertManager, logs, window, dispatcher};
    ViewerExportJob exports{{workers, dispatcher, window, alertManager, presenter, failures}};
};
