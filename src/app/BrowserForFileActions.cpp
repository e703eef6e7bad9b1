#include "BrowserForFileActions.h"

#include "browser/DeviceTreeModel.h"
#include "browser/QBBrowserDataSource.h"
#include "browser/QBNodeInfo.h"
#include "browser/ui/QBNSBrowser.h"

#include <stdexcept>

BrowserForFileActions::BrowserForFileActions(QBNSBrowser& browser, DeviceTreeModel& tree)
    : m_browser(browser), m_tree(tree)
{
}

QBBrowserDataSource& BrowserForFileActions::dataSource() const
{
    QBBrowserDataSource* source = m_browser.theDataSourceObject();
    if (!source)
        throw std::logic_error("the column browser has no data source");
    return *source;
}

QList<FileActionsBrowser::Node> BrowserForFileActions::selectedNodes() const
{
    QList<Node> nodes;
    for (const QModelIndex& item : m_browser.selectedItems()) {
        if (const std::shared_ptr<QBNodeInfo> node = m_tree.nodeInfo(item))
            nodes << Node{node->absolutePath(), node->isDirectory()};
    }
    return nodes;
}

int BrowserForFileActions::selectedColumn() const
{
    // Column 0 shows the root folder's children; each column further, one folder deeper.
    const QList<QModelIndex> selected = m_browser.selectedItems();
    int column = 0;
    if (!selected.isEmpty()) {
        for (QModelIndex folder = selected.first().parent(); folder.isValid(); folder = folder.parent())
            ++column;
    }
    return column;
}

void BrowserForFileActions::reloadNodesAfterAction(const QVariantMap& action)
{
    dataSource().reloadNodesAfterAction(action);
}

void BrowserForFileActions::refreshBrowser()
{
    dataSource().refreshBrowser();
}

void BrowserForFileActions::openFileOnDevice()
{
    dataSource().openFileOnDevice();
}
