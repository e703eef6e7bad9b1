#pragma once

#include "QBOutlineViewCell.h"
#include "RowRoles.h"

#include <QAbstractItemModel>
#include <QImage>

#include <memory>
#include <vector>

// One row of the left pane as built by its data source: identity, icon and how
// it behaves, with its children.
struct LeftPaneRow {
    QBOutlineViewCell cell;
    QString imageName; // a named image of the program
    QString fileType;  // the extension whose system icon the row shows
    QImage image;      // an icon of its own (an app's, an iCloud folder's)
    bool enabled = true;
    bool group = false;      // a section header: never selected by a click
    bool expandable = false; // shows an expansion arrow even while it has no children
    std::vector<LeftPaneRow> children;
};

// The left pane's rows: a tree built by the installed data source when it
// reloads, never while drawing. A reload keeps every row that is the same as
// before (same identity) at its index, so selection and expansion survive it.
class LeftPaneModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit LeftPaneModel(QObject* parent = nullptr);
    ~LeftPaneModel() override;

    void setRows(std::vector<LeftPaneRow> rows);
    void setChildren(const QModelIndex& parent, std::vector<LeftPaneRow> children);

    // The row at `index`; none for the invalid index, which is no row (a
    // selection of nothing), nor for an index of another model.
    const QBOutlineViewCell* cell(const QModelIndex& index) const;
    QModelIndex topLevelItem(const QString& title) const;
    QModelIndex sectionItem(LeftPaneSection section) const;
    // The row with the identity of `cell`, wherever it is now.
    QModelIndex find(const QBOutlineViewCell& cell) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node;

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    void update(Node* parent, const QModelIndex& parentIndex, std::vector<LeftPaneRow> rows);
    void reorder(Node* parent, const QModelIndex& parentIndex, const std::vector<Node*>& order);
    QModelIndex find(const Node* parent, const QBOutlineViewCell& cell) const;

    std::unique_ptr<Node> m_root;
};
