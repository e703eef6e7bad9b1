#include "ShellAppDelegateHost.h"

#include "QBWindow.h"

#include "browser/BrowserLocation.h"
#include "shell/QBInterfaceHandler.h"
#include "uibase/DeviceStatusSource.h"

ShellAppDelegateHost::ShellAppDelegateHost(QBWindow& window, QBInterfaceHandler& handler)
    : m_window(window), m_handler(handler)
{
}

void ShellAppDelegateHost::expandSplitView()
{
    m_handler.expandSplitView();
}

void ShellAppDelegateHost::collapseSplitView()
{
    m_handler.collapseSplitView();
}

void ShellAppDelegateHost::endAttachedSheet()
{
    m_window.endAttachedSheet();
}

void ShellAppDelegateHost::setFrameAutosaveName(const QString& name)
{
    m_window.setFrameAutosaveName(name);
}

bool ShellAppDelegateHost::isDeviceConnected() const
{
    return m_device && m_device->isDeviceConnected();
}

int ShellAppDelegateHost::rootPartition() const
{
    return m_device ? m_device->rootPartition() : 0;
}

std::optional<QString> ShellAppDelegateHost::browserPath() const
{
    return m_location ? m_location->browserPath() : std::nullopt;
}

std::optional<QString> ShellAppDelegateHost::selectedLeftPaneTitle() const
{
    return m_location ? m_location->selectedLeftPaneTitle() : std::nullopt;
}

bool ShellAppDelegateHost::isBookMark() const
{
    return m_location && m_location->isBookMark();
}
