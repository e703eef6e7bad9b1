#pragma once

#include "PhotoLibrary.h"

#include <QAbstractListModel>
#include <QImage>

#include <vector>

// The camera roll's photos with their thumbnails, as the photo view shows
// them: the name as text, the thumbnail (once made) as decoration. Main thread.
class PhotoListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kThumbnailSize = 120;

    explicit PhotoListModel(QObject* parent = nullptr);

    void setPhotos(std::vector<PhotoLibrary::Photo> photos);
    void setThumbnail(int row, const QImage& thumbnail);
    const std::vector<PhotoLibrary::Photo>& photos() const { return m_photos; }
    int thumbnailCount() const { return m_thumbnailCount; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Every photo can be dragged out; none is edited.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<PhotoLibrary::Photo> m_photos;
    std::vector<QImage> m_thumbnails;
    int m_thumbnailCount = 0;
    QImage m_placeholder;
};
