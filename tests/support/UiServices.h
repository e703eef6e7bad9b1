#pragma once

#include "platform/UserDefaults.h"
#include "support/ManualDispatcher.h"
#include "support/QuietWorkspace.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/SilentSounds.h"
#include "support/TempDir.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"

namespace testsupport {

// What the interface code is given besides the main window: the desktop's
// fakes, the alert service and the logs, all in a temporary folder, on a clock
// the test moves. Workspace is the fake that stands in for the desktop, for
// tests that need to see what was opened how.
template <class Workspace = QuietWorkspace>
struct UiServices {
    TempDir temp;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    ManualDispatcher dispatcher;
    ScriptedAlertPresenter presenter;
    SilentSounds sounds;
    Workspace workspace;
    QBAlertManager alertManager{presenter, dispatcher, [] { return QString(); }};
    QBLogsManager logs{defaults, dispatcher, nullptr, QString::fromStdString(temp.file("logs")), "1.0", "12"};
};

} // namespace testsupport
