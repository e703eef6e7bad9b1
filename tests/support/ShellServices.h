#pragma once

#include "platform/UserDefaults.h"
#include "shell/QBInterfaceHandler.h"
#include "support/InterfaceHandlerServices.h"
#include "support/ManualDispatcher.h"
#include "support/QuietWorkspace.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/SilentSounds.h"
#include "support/TempDir.h"
#include "uibase/ActionFailureReporter.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"

namespace testsupport {

// The main window's controller and the services around it, all in a temporary
// folder, on a clock the test moves. Workspace is the fake that stands in for
// the desktop, for tests that need to see what was opened how.
template <class Workspace = QuietWorkspace>
struct ShellServices {
    // The program's own files (pictures, pages) are looked for in resourcesFolder.
    explicit ShellServices(QString resourcesFolder = QString())
        : window{interfaceHandlerServices(temp, defaults, dispatcher, presenter, sounds, workspace,
                                          std::move(resourcesFolder))}
    {
    }

    TempDir temp;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    ManualDispatcher dispatcher;
    ScriptedAlertPresenter presenter;
    SilentSounds sounds;
    Workspace workspace;
    QBInterfaceHandler window;
    QBAlertManager alertManager{presenter, dispatcher, [] { return QString(); }};
    QBLogsManager logs{defaults, dispatcher, nullptr, QString::fromStdString(temp.file("logs")), "1.0", "12"};
    ActionFailureReporter failures{alertManager, logs, window, dispatcher};
};

} // namespace testsupport
