#pragma once

#include "shell/FileActionsBrowser.h"

class DeviceTreeModel;
class QBBrowserDataSource;
class QBNSBrowser;

// The column browser and its data source as the main window's file actions
// ask for them. The data source is made after the actions, so it is reached
// through the browser when asked for.
class BrowserForFileActions : public FileActionsBrowser {
public:
    BrowserForFileActions(QBNSBrowser& browser, DeviceTreeModel& tree);

    QList<Node> selectedNodes() const override;
    int selectedColumn() const override;
    void reloadNodesAfterAction(const QVariantMap& action) override;
    void refreshBrowser() override;
    void openFileOnDevice() override;

private:
    QBBrowserDataSource& dataSource() const;

    QBNSBrowser& m_browser;
    DeviceTreeModel& m_tree;
};
