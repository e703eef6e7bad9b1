#pragma once

#include "shell/AppDelegateHost.h"

class BrowserLocation;
class DeviceStatusSource;
class QBInterfaceHandler;
class QBWindow;

// The delegate's view of the program: the main window, its controller, the
// device model and the browser's location.
class ShellAppDelegateHost : public AppDelegateHost {
public:
    ShellAppDelegateHost(QBWindow& window, QBInterfaceHandler& handler);

    void setDeviceStatus(DeviceStatusSource* device) { m_device = device; }
    void setBrowserLocation(BrowserLocation* location) { m_location = location; }

    void expandSplitView() override;
    void collapseSplitView() override;
    void endAttachedSheet() override;
    void setFrameAutosaveName(const QString& name) override;
    bool isDeviceConnected() const override;
    int rootPartition() const override;
    std::optional<QString> browserPath() const override;
    std::optional<QString> selectedLeftPaneTitle() const override;
    bool isBookMark() const override;

private:
    QBWindow& m_window;
    QBInterfaceHandler& m_handler;
    DeviceStatusSource* m_device = nullptr;
    BrowserLocation* m_location = nullptr;
};
