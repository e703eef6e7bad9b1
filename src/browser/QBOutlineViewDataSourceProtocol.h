#pragma once

#include "OutlineView.h"
#include "QBOutlineViewCell.h"

#include <QString>

class LeftPaneModel;

// What every left-pane data source (for an iOS device, for no device, for a
// classic iPod) offers: its rows, how they react to the user, and what the rest
// of the program asks of whichever is installed.
class QBOutlineViewDataSourceProtocol {
public:
    virtual ~QBOutlineViewDataSourceProtocol() = default;

    virtual LeftPaneModel& model() = 0;
    // Rebuilds the rows from what they show.
    virtual void reloadData() = 0;

    // Expands the top-level row with that title; nothing when there is none.
    virtual void expandItem(const QString& title) = 0;
    // The row of a section ("the section cell"); invalid when this pane has none.
    virtual QModelIndex sectionItem(LeftPaneSection section) const = 0;
    // The current place was reached through a shortcut.
    virtual bool isBookMark() const = 0;

    // The view asks, on the main thread. Whether a click selects the row; a
    // section header may act on the click itself (open, pass the selection on).
    virtual bool shouldSelectItem(const QModelIndex& item) = 0;
    virtual void itemWillExpand(const QModelIndex& item) = 0;
    virtual void itemWillCollapse(const QModelIndex& item) = 0;
    // The selection dispatcher.
    virtual void selectionDidChange() = 0;
};
