#pragma once

#include "browser/BrowserDragAndDrop.h"

#include <QListView>
#include <QPersistentModelIndex>

class QBNSBrowser;

// One column of the column browser: the rows of one folder. A right click
// selects the row under the pointer first, unless it belongs to a selection
// of several rows in the last column. Its selected rows can be dragged, and
// it takes drops of the browser's rows and of files of this computer.
class QBNSMatrix : public QListView {
    Q_OBJECT
public:
    QBNSMatrix(QBNSBrowser& browser, int column, QWidget* parent = nullptr);

    int column() const { return m_column; }
    // The browser no longer shows this column: it goes, once a drag out of it has ended.
    void discard();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BrowserDragAndDrop::Drop dropAt(const QPoint& position) const;
    // Marks the row (or with none, the whole column) that a drop would go into.
    void showDropTarget(bool shown, const QModelIndex& row = {});
    // The rows shown in that part of the column, as the drag shows them.
    QPixmap dragImage(const QRect& area) const;

    QBNSBrowser& m_browser;
    int m_column;
    BrowserDragAndDrop::DragContents m_dragContents;
    bool m_showsDropTarget = false;
    QPersistentModelIndex m_dropRow;
    bool m_dragging = false;
    bool m_discarded = false;
};
