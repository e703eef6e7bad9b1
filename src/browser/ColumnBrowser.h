#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>

#include <functional>

// The column browser as its data source drives it. Indexes are those of the
// device tree model; column 0 shows the place's root folder and each further
// column the folder selected in the one before.
class ColumnBrowser {
public:
    virtual ~ColumnBrowser() = default;

    // "/" and the name selected in each column, up to a column with no row or
    // several rows selected; while a path is being set, that path.
    virtual QString path() const = 0;
    // Selects row after row along the path, waiting for each folder's listing;
    // stops at the first name that is not there. `whenSet` runs once it is done.
    virtual void setPath(const QString& path, std::function<void()> whenSet = {}) = 0;
    // Shows column 0 alone, with nothing selected.
    virtual void loadColumnZero() = 0;
    // The selected rows of the last column that has a selection, in row order.
    virtual QList<QModelIndex> selectedItems() const = 0;
    // Selects these rows (children of one folder) in the column that shows that folder.
    virtual void selectItems(const QList<QModelIndex>& items) = 0;
    // The number of the rightmost column shown; -1 when none is.
    virtual int lastColumn() const = 0;
    // The folder a column shows: the invalid index for column 0, the root.
    virtual QModelIndex folderInColumn(int column) const = 0;
    // Lists the folder of the column again and comes back to the path: the
    // folders after it are listed afresh as they open again.
    virtual void reloadColumn(int column) = 0;
};
