#include "QBIKCameraDeviceView.h"

#include "browser/QBCameraInterfaceHandler.h"

#include <QDrag>
#include <QKeyEvent>
#include <QPixmap>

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
