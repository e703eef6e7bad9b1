#include "BrowserForDeviceModel.h"

#include "DeviceModelForBrowser.h"

#include "browser/DeviceTreeModel.h"
#include "browser/QBBrowserDataSource.h"
#include "browser/QBOutlineViewDataSourceForiOS.h"
#include "browser/ui/QBNSBrowser.h"
#include "browser/ui/QBNSOutlineView.h"

BrowserForDeviceModel::BrowserForDeviceModel(QBNSOutlineView& outline, QBOutlineViewDataSourceForiOS& pane,
                                             QBNSBrowser& browser, DeviceTreeModel& tree,
                                             QBBrowserDataSource& browserSource)
    : m_outline(outline), m_pane(pane), m_browser(browser), m_tree(tree), m_browserSource(browserSource)
{
}

void BrowserForDeviceModel::installiOSDataSource()
{
    m_outline.setDataSource(&m_pane);
    m_outline.reloadData();
}

void BrowserForDeviceModel::removeDataSource()
{
    m_outline.setDataSource(nullptr);
    m_outline.reloadData();
    m_pane.deviceRemoved();
}

std::optional<DeviceLeftPane::Row> BrowserForDeviceModel::selectedRow() const
{
    const std::optional<LeftPanePlace> place = m_pane.selectedPlace();
    if (!place)
        return std::nullopt;
    return DeviceModelForBrowser::rowOf(*place);
}

void BrowserForDeviceModel::selectRow(int row, bool)
{
    m_outline.selectItem(m_outline.itemAtRow(row));
}

void BrowserForDeviceModel::cancelLeftPaneSelection()
{
    m_pane.cancelLeftPaneSelection();
}

void BrowserForDeviceModel::reloadApplicationItem()
{
    m_pane.reloadSection(LeftPaneSection::Apps);
}

void BrowserForDeviceModel::setDataSourceAsDelegate(bool attached)
{
    m_browser.setModel(attached ? &m_tree : nullptr);
}

void BrowserForDeviceModel::loadColumnZero()
{
    m_browser.loadColumnZero();
}

void BrowserForDeviceModel::setInitialPath()
{
    m_browserSource.setInitialPath();
}

void BrowserForDeviceModel::resetRootNodeInfo()
{
    m_tree.dropRootNodeInfo();
}

void BrowserForDeviceModel::reloadNodesAfterAction(const QVariantMap& description)
{
    m_browserSource.reloadNodesAfterAction(description);
}
