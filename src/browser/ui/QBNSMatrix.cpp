/*
 * A list view for one folder that hands clicks and walking keys to the browser and runs drags and
 * drops itself. The browser decides about selection across columns, and its BrowserDragAndDrop
 * decides what a drop does. The contents of a drag are read once on entering and used for each
 * move and for the drop. A drag out blocks in startDrag while the browser may discard the column,
 * so deletion waits for its end.
 */
#include "QBNSMatrix.h"

#include "QBNSBrowser.h"

#include "browser/KVCropExtensions.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
// The dragged rows' image is drawn a little narrower than the rows.
constexpr int kDragImageNarrowing = 11;
} // namespace

QBNSMatrix::QBNSMatrix(QBNSBrowser& browser, int column, QWidget* parent)
    : QListView(parent), m_browser(browser), m_column(column)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(QSize(16, 16));
    setUniformItemSizes(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The view's own indicator is off because paintEvent draws the mark for the drop target.
    setDropIndicatorShown(false);
}

void QBNSMatrix::discard()
{
    // The drag runs an event loop inside startDrag, and a deleteLater() carried out there would
    // destroy the column while startDrag is still using it.
    if (m_dragging)
        m_discarded = true;
    else
        deleteLater();
}

void QBNSMatrix::mousePressEvent(QMouseEvent* event)
{
    // The press does not reach QListView, whose own selection handling would break up or replace
    // the selection the browser wants to keep.
    if (event->button() == Qt::RightButton) {
        m_browser.rightMouseDown(*this, indexAt(event->position().toPoint()));
        event->accept();
        return;
    }
    // The base class goes first, so the browser acts on the selection this click has made.
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_browser.leftMouseDown(*this);
}

void QBNSMatrix::keyPressEvent(QKeyEvent* event)
{
    if (m_browser.keyDown(*this, *event)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void QBNSMatrix::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT m_browser.contextMenuRequested(event->globalPos());
    event->accept();
}

// ---- drag out ---------------------------------------------------------------------------

void QBNSMatrix::startDrag(Qt::DropActions)
{
    BrowserDragAndDrop* dragAndDrop = m_browser.dragAndDrop();
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    if (!dragAndDrop || rows.isEmpty())
        return;
    // The browser is the source: a column may go while its drag runs.
    auto* drag = new QDrag(&m_browser);
    // QDrag takes ownership of the data, hence release().
    drag->setMimeData(dragAndDrop->dragData(m_column, rows).release());
    QRect shown;
    for (const QModelIndex& row : rows)
        shown |= visualRect(row);
    // Only rows in view are pictured, and as one rectangle: with rows 2 and 5 selected, rows 3 and
    // 4 are in the image as well. If no selected row is in view, the drag has no image of its own.
    shown = shown.intersected(viewport()->rect());
    if (!shown.isEmpty()) {
        drag->setPixmap(dragImage(shown));
        // The pointer's place within the image: at (50, 70) with the area starting at (0, 40), it
        // is (50, 30).
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - shown.topLeft());
    }
    // Copies to other applications, links to the left pane's shortcuts, moves
    // inside the browser: the drop decides which.
    m_dragging = true;
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    m_dragging = false;
    // The browser discarded this column during the drag, and the deletion put off then is made up
    // for now.
    if (m_discarded)
        deleteLater();
}

QPixmap QBNSMatrix::dragImage(const QRect& area) const
{
    const QImage shown = viewport()->grab(area).toImage();
    // An image 200 pixels wide becomes 189 wide at the same height; the lower bound of 1 keeps a
    // very narrow one from getting an empty or negative width.
    const QSize size(std::max(1, shown.width() - kDragImageNarrowing), shown.height());
    return QPixmap::fromImage(KVCropExtensions::imageToFitSize(shown, size, KVCropExtensions::CropStart));
}

// ---- drops ------------------------------------------------------------------------------

BrowserDragAndDrop::Drop QBNSMatrix::dropAt(const QPoint& position) const
{
    // Below the last row the index is invalid, and the folder of the column is passed along for
    // that case.
    return {m_column, indexAt(position), rootIndex(), m_dragContents};
}

void QBNSMatrix::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // startDrag names the browser as the source, so a drag from any of its columns counts as its
    // own. Without a drag handler the contents stay empty and the drag is refused.
    m_dragContents = data && m_browser.dragAndDrop()
                         ? BrowserDragAndDrop::contentsOf(*data, event->source() == &m_browser)
                         : BrowserDragAndDrop::DragContents();
    // Taken as a whole; each position is judged by the move events that follow.
    if (m_dragContents.deviceItems.empty() && m_dragContents.localFiles.isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
}

void QBNSMatrix::dragMoveEvent(QDragMoveEvent* event)
{
    // Scrolls near the edges.
    QListView::dragMoveEvent(event);
    BrowserDragAndDrop* dragAndDrop = m_browser.dragAndDrop();
    const QPoint position = event->position().toPoint();
    // The base class has accepted or ignored the event by its own rules; the plan made here
    // overrides that.
    const BrowserDragAndDrop::DropPlan plan = dragAndDrop ? dragAndDrop->validateDrop(dropAt(position))
                                                          : BrowserDragAndDrop::DropPlan();
    showDropTarget(plan.kind != BrowserDragAndDrop::DropKind::Refused, plan.row);
    switch (plan.kind) {
    case BrowserDragAndDrop::DropKind::Refused: event->ignore(); return;
    case BrowserDragAndDrop::DropKind::CopyToDevice:
        // Never a move: the other application would remove its files.
        event->setDropAction(Qt::CopyAction);
        break;
    case BrowserDragAndDrop::DropKind::MoveOnDevice: event->setDropAction(Qt::MoveAction); break;
    }
    event->accept();
}

void QBNSMatrix::dragLeaveEvent(QDragLeaveEvent* event)
{
    showDropTarget(false);
    QListView::dragLeaveEvent(event);
}

void QBNSMatrix::dropEvent(QDropEvent* event)
{
    showDropTarget(false);
    // QListView::dropEvent is not called, so the scrolling and the dragging state begun by the
    // move events are ended here.
    stopAutoScroll();
    setState(NoState);
    BrowserDragAndDrop* dragAndDrop = m_browser.dragAndDrop();
    const BrowserDragAndDrop::DropKind kind = dragAndDrop ? dragAndDrop->acceptDrop(dropAt(event->position().toPoint()))
                                                          : BrowserDragAndDrop::DropKind::Refused;
    if (kind == BrowserDragAndDrop::DropKind::Refused) {
        event->ignore();
        return;
    }
    // The source of the drag learns from this action whether its items were moved or copied.
    event->setDropAction(kind == BrowserDragAndDrop::DropKind::MoveOnDevice ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void QBNSMatrix::showDropTarget(bool shown, const QModelIndex& row)
{
    // Move events keep coming while the pointer stays on one row; without this check each would
    // repaint the column.
    if (shown == m_showsDropTarget && QModelIndex(m_dropRow) == row)
        return;
    m_showsDropTarget = shown;
    m_dropRow = row;
    viewport()->update();
}

void QBNSMatrix::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (!m_showsDropTarget)
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    const QRect area = m_dropRow.isValid() ? visualRect(m_dropRow) : viewport()->rect();
    // The pen is 2 wide and centred on the line, so the rectangle is drawn 1 inside: for a row of
    // 200 by 20 the line runs from 1 to 199 and the stroke fills 0 to 200 without being cut off.
    painter.drawRect(area.adjusted(1, 1, -1, -1));
}
