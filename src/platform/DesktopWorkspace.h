#pragma once

#include "Workspace.h"

namespace platform {

// Opens through the desktop's services (the default browser and the
// applications registered for each kind of file, read through GIO) and
// finds programs in /proc.
class DesktopWorkspace : public Workspace {
public:
    bool openURL(const QUrl& url) override;
    bool openFile(const QString& path) override;
    bool openFileWithApplication(const QString& path, const QString& application) override;
    bool openFileAs(const QString& path, const QString& mimeType) override;
    bool isApplicationRunning(const QString& executable) override;
};

} // namespace platform
