#pragma once

#include <QString>

#include <functional>

namespace platform {
class AlertPresenter;
class UserDefaults;
class Workspace;
} // namespace platform

// Opens one of this computer's iCloud app folders in the file manager, after a
// notice the user can switch off ("showAlertForiCloudInFinder") and that never
// comes over another modal window. Shared by the left panes. Main thread.
class ICloudFolderOpener {
public:
    // `modalWindowUp` tells whether a modal window is open now.
    ICloudFolderOpener(platform::UserDefaults& defaults, platform::AlertPresenter& alerts,
                       platform::Workspace& workspace, std::function<bool()> modalWindowUp);

    void openFinderWindowWithPath(const QString& folder);

private:
    platform::UserDefaults& m_defaults;
    platform::AlertPresenter& m_alerts;
    platform::Workspace& m_workspace;
    std::function<bool()> m_modalWindowUp;
};
