#include "QBIKCameraDeviceView.h"

#include "browser/QBCameraInterfaceHandler.h"

#include <QKeyEvent>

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

void QBIKCameraDeviceView::openSelected()
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    m_handler.cameraDeviceViewOpenPicturesAtIndex(rows);
}
