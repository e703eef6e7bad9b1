#pragma once

#include <QModelIndex>

class QBOutlineViewDataSourceProtocol;

// The left-pane view, as its data sources and the browser's restore use it.
// Indexes are those of the installed data source's model.
class OutlineView {
public:
    virtual ~OutlineView() = default;

    // The installed data source, or none.
    virtual QBOutlineViewDataSourceProtocol* dataSource() const = 0;
    virtual QModelIndex selectedItem() const = 0;
    // Replaces the selection; when it changes, the data source's dispatcher runs at once.
    virtual void selectItem(const QModelIndex& item) = 0;
    virtual void deselectAll() = 0;
    // The row shown at that position, counted from the top over expanded sections.
    virtual QModelIndex itemAtRow(int row) const = 0;
    // Expands the row; the data source hears of it (itemWillExpand).
    virtual void expandItem(const QModelIndex& item) = 0;
    virtual bool isItemExpanded(const QModelIndex& item) const = 0;
};
