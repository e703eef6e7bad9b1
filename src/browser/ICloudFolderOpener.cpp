#include "ICloudFolderOpener.h"

#include "platform/AlertPresenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace {
const QString kShowAlert = QStringLiteral("showAlertForiCloudInFinder");
}

ICloudFolderOpener::ICloudFolderOpener(platform::UserDefaults& defaults, platform::AlertPresenter& alerts,
                                       platform::Workspace& workspace, std::function<bool()> modalWindowUp)
    : m_defaults(defaults), m_alerts(alerts), m_workspace(workspace), m_modalWindowUp(std::move(modalWindowUp))
{
}

void ICloudFolderOpener::openFinderWindowWithPath(const QString& folder)
{
    if (m_defaults.boolForKey(kShowAlert) && !(m_modalWindowUp && m_modalWindowUp())) {
        platform::AlertRequest alert;
        alert.style = platform::AlertRequest::Style::Informational;
        alert.messageText = QStringLiteral("Open in File Manager");
        alert.informativeText = QStringLiteral("Quenbar will now open the selected App's iCloud folder in a new file "
                                               "manager window.\n\nYou may then copy/paste your files into this "
                                               "window.");
        alert.buttons = {QStringLiteral("OK")};
        alert.checkboxTitle = QStringLiteral("Do not show this message again");
        if (m_alerts.runModal(alert).checkboxChecked)
            m_defaults.setBool(kShowAlert, false);
    }
    // The file manager's own failures are its to show.
    m_workspace.openFile(folder);
}
