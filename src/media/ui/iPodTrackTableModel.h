#pragma once

#include "uibase/iPodTrackObj.h"

#include <QAbstractTableModel>

#include <unordered_map>
#include <vector>

// The rows of the media view's track table. Columns are the table's tags
// 0-16, then the playlist-order column "ORDER_NUMBER". Sorting compares the
// values of Qt::UserRole.
class iPodTrackTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kOrderColumn = 17;

    explicit iPodTrackTableModel(QObject* parent = nullptr);

    // The rows, and the playlist as shown before the browser narrowed it,
    // whose positions the order column shows.
    void setTracks(std::vector<iPodTrackPtr> rows, const std::vector<iPodTrackPtr>& playlist);
    iPodTrackPtr track(int row) const;

    // "TYPE_IMAGE", "NAME", ... and "ORDER_NUMBER".
    static QString identifier(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<iPodTrackPtr> m_rows;
    std::unordered_map<const iPodTrackObj*, int> m_order;
};
