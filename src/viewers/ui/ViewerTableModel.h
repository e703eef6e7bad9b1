#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <vector>

// The rows of a viewer table, read from the viewer's logic: a row count and,
// per column, what a row shows. Reset whenever the logic's rows change; a
// detached model has no rows.
class ViewerTableModel : public QAbstractTableModel {
public:
    struct Column {
        QString identifier;
        QString title;
        std::function<QVariant(int row, int role)> data;
    };

    ViewerTableModel(std::function<int()> rowCount, std::vector<Column> columns, QObject* parent = nullptr);

    // The table shows the logic's rows again (attached) or none (detached).
    void setAttached(bool attached);
    bool isAttached() const { return m_attached; }
    // The logic's rows changed.
    void reload();

    int columnIndex(const QString& identifier) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::function<int()> m_rowCount;
    std::vector<Column> m_columns;
    bool m_attached = false;
};
