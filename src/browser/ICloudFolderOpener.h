#pragma once

#include <QString>

namespace platform {
class AlertPresenter;
class UserDefaults;
class Workspace;
} // namespace platform

// Opens one of this computer's iCloud app folders in the file manager, after a
// notice the user can switch off ("showAlertForiCloudInFinder"). Shared by the
// left panes. Main thread.
class ICloudFolderOpener {
public:
    ICloudFolderOpener(platform::UserDefaults& defaults, platform::AlertPresenter& alerts, platform::Workspace& workspace);

    void openFinderWindowWithPath(const QString& folder);

private:
    platform::UserDefaults& m_defaults;
    platform::AlertPresenter& m_alerts;
    platform::Workspace& m_workspace;
};
