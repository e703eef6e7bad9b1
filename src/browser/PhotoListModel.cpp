#include "PhotoListModel.h"

#include <QColor>

PhotoListModel::PhotoListModel(QObject* parent)
    : QAbstractListModel(parent), m_placeholder(kThumbnailSize, kThumbnailSize, QImage::Format_RGB32)
{
    m_placeholder.fill(QColor(0xd8, 0xd8, 0xd8));
}

void PhotoListModel::setPhotos(std::vector<PhotoLibrary::Photo> photos)
{
    beginResetModel();
    m_photos = std::move(photos);
    m_thumbnails.assign(m_photos.size(), QImage());
    m_thumbnailCount = 0;
    endResetModel();
}

void PhotoListModel::setThumbnail(int row, const QImage& thumbnail)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_thumbnails.size())
        return;
    if (m_thumbnails[row].isNull())
        ++m_thumbnailCount;
    m_thumbnails[row] = thumbnail;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {Qt::DecorationRole});
}

int PhotoListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_photos.size());
}

QVariant PhotoListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_photos.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(m_photos[index.row()].name);
    case Qt::DecorationRole: {
        const QImage& thumbnail = m_thumbnails[index.row()];
        return thumbnail.isNull() ? m_placeholder : thumbnail;
    }
    case Qt::ToolTipRole: return QString::fromStdString(m_photos[index.row()].path);
    default: return QVariant();
    }
}

Qt::ItemFlags PhotoListModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags flags = QAbstractListModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}
