#pragma once

#include "browser/ColumnBrowser.h"
#include "uibase/EditTarget.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class BrowserDragAndDrop;
class DeviceTreeModel;
class QBBrowserDataSource;
class QBNSMatrix;
class QHBoxLayout;
class QKeyEvent;
class QScrollArea;
class RowCellDelegate;

// The column browser: column 0 lists the place's root folder and each further
// column the folder selected alone in the column before; a file or several
// rows open no column. It has a path it can be set to, also while folders on
// the way are still being listed.
class QBNSBrowser : public QWidget, public ColumnBrowser, public EditTarget {
    Q_OBJECT
public:
    explicit QBNSBrowser(QWidget* parent = nullptr);
    ~QBNSBrowser() override;

    // The tree to browse; none shows nothing (no device).
    void setModel(DeviceTreeModel* model);
    // Hears of selection changes and double clicks.
    void setDataSource(QBBrowserDataSource* source) { m_dataSource = source; }
    QBBrowserDataSource* theDataSourceObject() const { return m_dataSource; }
    // Decides the columns' drags and drops; none: no drag and drop.
    void setDragAndDrop(BrowserDragAndDrop* dragAndDrop) { m_dragAndDrop = dragAndDrop; }
    BrowserDragAndDrop* dragAndDrop() const { return m_dragAndDrop; }

    QBNSMatrix* matrixInColumn(int column) const;

    // ColumnBrowser
    QString path() const override;
    void setPath(const QString& path, std::function<void()> whenSet = {}) override;
    void loadColumnZero() override;
    QList<QModelIndex> selectedItems() const override;
    void selectItems(const QList<QModelIndex>& items) override;
    int lastColumn() const override { return int(m_columns.size()) - 1; }
    QModelIndex folderInColumn(int column) const override;
    void reloadColumn(int column) override;

    // EditTarget: Select All selects the rows of the current column (the one
    // with the keyboard focus, else the last); Copy puts the device paths of
    // the selected rows on the clipboard, one a line.
    bool canSelectAll() const override;
    void selectAll() override;
    bool canCopy() const override;
    void copy() override;

    // A right click on a row of a column (none: on no row).
    void rightMouseDown(QBNSMatrix& matrix, const QModelIndex& item);
    // A left click in a column: the column after it shows what the click
    // selected, with nothing selected in it.
    void leftMouseDown(QBNSMatrix& matrix);
    // The keys that walk the columns, pressed in one: Left goes back to the
    // column before, Right and Return into the folder selected, Return opens
    // a file. True when the key was taken.
    bool keyDown(QBNSMatrix& matrix, const QKeyEvent& event);

Q_SIGNALS:
    // The context menu of the browser is asked for at this point of the screen.
    void contextMenuRequested(const QPoint& globalPosition);
    // The selected rows changed (by the user or by the browser itself).
    void selectedItemsChanged();

private:
    struct Column {
        QBNSMatrix* matrix;
        QPersistentModelIndex folder; // invalid for column 0, the root
    };
    struct PendingPath {
        QStringList remaining;
        QString target;
        std::function<void()> whenSet;
    };
    // A folder whose listing replaces the rows kept shown while it ran (a
    // Refresh), and where the user was in them when it came in: the path, the
    // rows selected together at its end and the current one of them, the
    // column the keyboard was in, and what a path being set then was to do once set.
    struct ReplacedRows {
        QPersistentModelIndex folder;
        QString path;
        QStringList selectedTogether;
        QString currentRow;
        std::optional<int> keyboardColumn;
        std::function<void()> whenSet;
    };

    void addColumn(const QModelIndex& folder);
    void removeColumnsAfter(int column);
    void columnSelectionChanged(int column);
    QModelIndexList selectedRows(int column) const;
    // "/" and the names selected in the columns before this one.
    QString pathToColumn(int column) const;
    void continuePath();
    void finishPath();
    void folderListed(const QModelIndex& folder, bool listed);
    // Rows of a shown folder go: when a listing that comes in replaces rows
    // kept shown while it ran, where the user is in them is noted to be taken
    // up again once the listing is in.
    void rowsGoing(const QModelIndex& folder);
    // Back where the user was before a listing replaced the rows: the path,
    // the rows selected there and the keyboard's column.
    void returnTo(ReplacedRows where);
    // The column the keyboard is in, also while another window is in front.
    std::optional<int> keyboardColumn() const;
    void dropVanishedColumns();
    void selectionDidChange();
    bool isFolder(const QModelIndex& item) const;
    QBNSMatrix* currentMatrix() const;
    // Moves the keyboard into the column after this one, whose first row is
    // selected when none is; false when this column selects no single folder.
    bool stepIntoFolder(int column);
    // Selects the first row of the column when the keyboard is in it and it has no selection.
    void selectFirstRowOfFocused(int column);
    void focusColumn(QBNSMatrix& matrix);
    // A column made while the browser rebuilds its columns takes the keyboard
    // back when the keyboard was in a column the rebuild removed, unless the
    // keyboard has gone elsewhere since.
    void takeBackFocus(int column);
    // A click or a key of the user's: a path still being set gives way, and
    // so does a column the keyboard was in before a rebuild.
    void userMovedOn();

    DeviceTreeModel* m_model = nullptr;
    QBBrowserDataSource* m_dataSource = nullptr;
    BrowserDragAndDrop* m_dragAndDrop = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_layout = nullptr;
    RowCellDelegate* m_cells = nullptr;
    std::vector<Column> m_columns;
    std::optional<PendingPath> m_pending;
    // Set while this class changes a selection itself.
    bool m_selecting = false;
    // The folder the keyboard stepped into before its rows were in.
    QPersistentModelIndex m_steppedInto;
    std::optional<ReplacedRows> m_replacedRows;
    // The column the keyboard was in when a rebuild removed it (after a file
    // action or a refresh), and the widget the keyboard went to meanwhile.
    struct LostFocus {
        int column;
        QPointer<QWidget> movedTo;
    };
    std::optional<LostFocus> m_lostFocus;
    QList<QMetaObject::Connection> m_modelConnections;
};
