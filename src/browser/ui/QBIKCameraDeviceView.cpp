#include "QBIKCameraDeviceView.h"

#include "browser/QBCameraInterfaceHandler.h"

#include <QDrag>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>

QBIKCameraDeviceView::QBIKCameraDeviceView(QBCameraInterfaceHandler& handler, QWidget* parent)
    : QListView(parent), m_handler(handler)
{
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setIconSize(QSize(PhotoListModel::kThumbnailSize, PhotoListModel::kThumbnailSize));
    setGridSize(QSize(PhotoListModel::kThumbnailSize + 24, PhotoListModel::kThumbnailSize + 32));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragOnly);
    setModel(&handler.model());
    setSelectionModel(&handler.selection());
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            openSelected();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &QBIKCameraDeviceView::reportVisibleRows);
    connect(&handler.model(), &QAbstractItemModel::modelReset, this, &QBIKCameraDeviceView::reportVisibleRows);
    reportVisibleRows();
}

std::pair<int, int> QBIKCameraDeviceView::visibleRows() const
{
    // Every cell of the grid has the same size, filled left to right, line by line.
    const QSize grid = gridSize();
    const int columns = std::max(1, viewport()->width() / grid.width());
    const int top = std::max(0, verticalOffset());
    const int firstLine = top / grid.height();
    const int lastLine = (top + std::max(1, viewport()->height()) - 1) / grid.height();
    return {firstLine * columns, (lastLine + 1) * columns - 1};
}

void QBIKCameraDeviceView::reportVisibleRows()
{
    const auto [first, last] = visibleRows();
    m_handler.setVisibleRows(first, last);
}

void QBIKCameraDeviceView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    reportVisibleRows();
}

void QBIKCameraDeviceView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        openSelected();
        return;
    }
    QListView::keyPressEvent(event);
}

QList<int> QBIKCameraDeviceView::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void QBIKCameraDeviceView::openSelected()
{
    m_handler.cameraDeviceViewOpenPicturesAtIndex(selectedRows());
}

void QBIKCameraDeviceView::startDrag(Qt::DropActions)
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(m_handler.dragData(rows).release());
    const QModelIndex first = model()->index(rows.first(), 0);
    const QPixmap picture = QPixmap::fromImage(first.data(Qt::DecorationRole).value<QImage>());
    if (!picture.isNull()) {
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    }
    // Photos are copied out, never moved off the device.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
