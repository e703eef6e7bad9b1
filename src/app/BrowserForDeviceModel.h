#pragma once

#include "device/model/DeviceBrowser.h"
#include "device/model/DeviceLeftPane.h"

class DeviceTreeModel;
class QBBrowserDataSource;
class QBNSBrowser;
class QBNSOutlineView;
class QBOutlineViewDataSourceForiOS;

// The left pane and the column browser as the device model asks for them.
class BrowserForDeviceModel : public DeviceLeftPane, public DeviceBrowser {
public:
    BrowserForDeviceModel(QBNSOutlineView& outline, QBOutlineViewDataSourceForiOS& pane, QBNSBrowser& browser,
                          DeviceTreeModel& tree, QBBrowserDataSource& browserSource);

    // DeviceLeftPane
    void installiOSDataSource() override;
    void removeDataSource() override;
    std::optional<Row> selectedRow() const override;
    void selectRow(int row, bool extendSelection) override;
    void cancelLeftPaneSelection() override;
    void reloadApplicationItem() override;

    // DeviceBrowser
    void setDataSourceAsDelegate(bool attached) override;
    void loadColumnZero() override;
    void setInitialPath() override;
    void resetRootNodeInfo() override;
    void reloadNodesAfterAction(const QVariantMap& description) override;

private:
    QBNSOutlineView& m_outline;
    QBOutlineViewDataSourceForiOS& m_pane;
    QBNSBrowser& m_browser;
    DeviceTreeModel& m_tree;
    QBBrowserDataSource& m_browserSource;
};
