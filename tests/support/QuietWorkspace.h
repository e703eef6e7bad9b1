#pragma once

#include "platform/Workspace.h"

namespace testsupport {

// Opens nothing and says it opened; no other program runs.
class QuietWorkspace : public platform::Workspace {
public:
    bool openURL(const QUrl&) override { return true; }
    bool openFile(const QString&) override { return true; }
    bool isApplicationRunning(const QString&) override { return false; }
};

} // namespace testsupport
