#pragma once

#include "support/RecordingMainWindow.h"
#include "support/UiServices.h"
#include "uibase/ActionFailureReporter.h"

namespace testsupport {

// The interface code's services with a main window that records what it is
// told, for the tests of the layers below the shell.
template <class Workspace = QuietWorkspace>
struct WindowServices : UiServices<Workspace> {
    RecordingMainWindow window;
    ActionFailureReporter failures{this->alertManager, this->logs, window, this->dispatcher};
};

} // namespace testsupport
