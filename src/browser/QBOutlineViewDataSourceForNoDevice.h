#pragma once

#include "LeftPaneModel.h"
#include "QBOutlineViewDataSourceProtocol.h"

class ICloudAppList;
class ICloudFolderOpener;

// The left pane while nothing is connected: the device's sections, dimmed,
// and the live "iCloud Apps" section whose rows open this computer's iCloud
// app folders. Main thread.
class QBOutlineViewDataSourceForNoDevice : public LeftPaneModel, public QBOutlineViewDataSourceProtocol {
public:
    // `iCloud` may be null: the section then has no rows.
    QBOutlineViewDataSourceForNoDevice(OutlineView& view, ICloudFolderOpener& opener, ICloudAppList* iCloud,
                                       QObject* parent = nullptr);

    LeftPaneModel& model() override { return *this; }
    void reloadData() override;
    // Nothing expands on request here.
    void expandItem(const QString&) override {}
    // This pane names none of its sections.
    QModelIndex sectionItem(LeftPaneSection) const override { return {}; }
    bool isBookMark() const override { return false; }
    bool shouldSelectItem(const QModelIndex& item) override;
    void itemWillExpand(const QModelIndex&) override {}
    void itemWillCollapse(const QModelIndex&) override {}
    void selectionDidChange() override;

private:
    OutlineView& m_view;
    ICloudFolderOpener& m_opener;
    ICloudAppList* m_iCloud;
};
