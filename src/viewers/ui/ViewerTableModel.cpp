/*
 * Presents rows that live elsewhere: counts and cell values are fetched through callbacks at each
 * request, so the owner must call reload after its rows change.
 */
#include "ViewerTableModel.h"

ViewerTableModel::ViewerTableModel(std::function<int()> rowCount, std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_rowCount(std::move(rowCount)), m_columns(std::move(columns))
{
}

void ViewerTableModel::setAttached(bool attached)
{
    // The flag changes between the two reset calls, so that views drop their old indexes and then
    // read the new row count.
    beginResetModel();
    m_attached = attached;
    endResetModel();
}

void ViewerTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

int ViewerTableModel::columnIndex(const QString& identifier) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].identifier == identifier)
            return static_cast<int>(i);
    // Identifiers are compared exactly; if two columns share one, the first wins.
    return -1;
}

int ViewerTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent has no children, as this is a flat table. While detached, the callback is not
    // even called.
    return parent.isValid() || !m_attached ? 0 : m_rowCount();
}

int ViewerTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ViewerTableModel::data(const QModelIndex& index, int role) const
{
    // Guards the column callbacks, which may use the row without a check of their own.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    return m_columns[index.column()].data(index.row(), role);
}

QVariant ViewerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return m_columns[section].title;
}

Qt::ItemFlags ViewerTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}
