#include "QBOutlineViewDataSourceForNoDevice.h"

#include "ICloudFolderOpener.h"
#include "LeftPaneRows.h"

QBOutlineViewDataSourceForNoDevice::QBOutlineViewDataSourceForNoDevice(OutlineView& view, ICloudFolderOpener& opener,
                                                                       ICloudAppList* iCloud, QObject* parent)
    : LeftPaneModel(parent), m_view(view), m_opener(opener), m_iCloud(iCloud)
{
}

void QBOutlineViewDataSourceForNoDevice::reloadData()
{
    std::vector<LeftPaneRow> rows;
    for (const QString& title : QBOutlineViewCell::sectionTitles()) {
        LeftPaneRow row = LeftPaneRows::sectionRow(title);
        const bool live = row.cell.section == LeftPaneSection::ICloudApps;
        row.group = true;
        row.enabled = live;
        row.expandable = live;
        if (live)
            row.children = LeftPaneRows::iCloudRows(m_iCloud);
        rows.push_back(std::move(row));
    }
    setRows(std::move(rows));
}

bool QBOutlineViewDataSourceForNoDevice::shouldSelectItem(const QModelIndex& item)
{
    const QBOutlineViewCell* row = cell(item);
    return row && row->isChildOf(LeftPaneSection::ICloudApps);
}

void QBOutlineViewDataSourceForNoDevice::selectionDidChange()
{
    const QBOutlineViewCell* row = cell(m_view.selectedItem());
    const QBiCloudApp* app = row && row->isChildOf(LeftPaneSection::ICloudApps) ? row->payload<QBiCloudApp>() : nullptr;
    if (!app)
        return;
    // A copy: the rows may be rebuilt while the notice is up.
    const QString folder = app->documentFolderPath;
    m_opener.openFinderWindowWithPath(folder);
}
