#pragma once

#include "shell/QBInterfaceHandler.h"
#include "support/InterfaceHandlerServices.h"
#include "support/UiServices.h"
#include "uibase/ActionFailureReporter.h"

namespace testsupport {

// The interface code's services around the real main window's controller.
template <class Workspace = QuietWorkspace>
struct ShellServices : UiServices<Workspace> {
    // The program's own files (pictures, pages) are looked for in resourcesFolder.
    explicit ShellServices(QString resourcesFolder = QString())
        : window{interfaceHandlerServices(this->temp, this->defaults, this->dispatcher, this->presenter, this->sounds,
                                          this->workspace, std::move(resourcesFolder))}
    {
    }

    QBInterfaceHandler window;
    ActionFailureReporter failures{this->alertManager, this->logs, window, this->dispatcher};
};

} // namespace testsupport
