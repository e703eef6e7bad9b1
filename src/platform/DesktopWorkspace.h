#pragma once

#include "Workspace.h"

namespace platform {

// Opens through the desktop's services (the default browser and the
// applications registered for each kind of file) and finds programs in /proc.
class DesktopWorkspace : public Workspace {
public:
    bool openURL(const QUrl& url) override;
    bool openFile(const QString& path) override;
    bool isApplicationRunning(const QString& executable) override;
};

} // namespace platform
