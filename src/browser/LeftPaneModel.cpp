#include "LeftPaneModel.h"

#include <algorithm>

struct LeftPaneModel::Node {
    LeftPaneRow row; // without its children, which are the nodes below
    Node* parent = nullptr;
    int position = 0;
    std::vector<std::unique_ptr<Node>> children;

    static std::unique_ptr<Node> build(LeftPaneRow row, Node* parent)
    {
        auto node = std::make_unique<Node>();
        node->parent = parent;
        std::vector<LeftPaneRow> children = std::move(row.children);
        node->row = std::move(row);
        for (LeftPaneRow& child : children)
            node->children.push_back(build(std::move(child), node.get()));
        node->renumber();
        return node;
    }

    void renumber()
    {
        for (std::size_t i = 0; i < children.size(); ++i)
            children[i]->position = int(i);
    }
};

namespace {
bool sameLook(const LeftPaneRow& a, const LeftPaneRow& b)
{
    return a.cell.title == b.cell.title && a.imageName == b.imageName && a.fileType == b.fileType &&
           a.image == b.image && a.enabled == b.enabled && a.group == b.group && a.expandable == b.expandable;
}
} // namespace

LeftPaneModel::LeftPaneModel(QObject* parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>()) {}

LeftPaneModel::~LeftPaneModel() = default;

void LeftPaneModel::setRows(std::vector<LeftPaneRow> rows)
{
    update(m_root.get(), QModelIndex(), std::move(rows));
}

void LeftPaneModel::setChildren(const QModelIndex& parent, std::vector<LeftPaneRow> children)
{
    if (Node* node = nodeOf(parent))
        update(node, parent, std::move(children));
}

void LeftPaneModel::update(Node* parent, const QModelIndex& parentIndex, std::vector<LeftPaneRow> rows)
{
    auto& children = parent->children;
    // Each new row takes the first old row of its identity not taken yet.
    std::vector<Node*> matched(rows.size(), nullptr);
    std::vector<bool> kept(children.size(), false);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (!kept[i] && children[i]->row.cell.sameRow(rows[k].cell)) {
                kept[i] = true;
                matched[k] = children[i].get();
                break;
            }
        }
    }
    for (int i = int(children.size()) - 1; i >= 0; --i) {
        if (kept[std::size_t(i)])
            continue;
        beginRemoveRows(parentIndex, i, i);
        children.erase(children.begin() + i);
        parent->renumber();
        endRemoveRows();
    }

    std::vector<Node*> order;
    for (Node* node : matched) {
        if (node)
            order.push_back(node);
    }
    reorder(parent, parentIndex, order);

    // The kept rows take their new looks and children; the new ones go in at their place.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (Node* node = matched[k]) {
            std::vector<LeftPaneRow> grandChildren = std::move(rows[k].children);
            const bool changed = !sameLook(node->row, rows[k]);
            node->row = std::move(rows[k]);
            const QModelIndex index = indexOf(node);
            if (changed)
                Q_EMIT dataChanged(index, index);
            update(node, index, std::move(grandChildren));
        } else {
            beginInsertRows(parentIndex, int(k), int(k));
            children.insert(children.begin() + qsizetype(k), Node::build(std::move(rows[k]), parent));
            parent->renumber();
            endInsertRows();
        }
    }
}

void LeftPaneModel::reorder(Node* parent, const QModelIndex& parentIndex, const std::vector<Node*>& order)
{
    auto& children = parent->children;
    bool moved = false;
    for (std::size_t i = 0; i < order.size(); ++i)
        moved = moved || children[i].get() != order[i];
    if (!moved)
        return;
    const QList<QPersistentModelIndex> parents = {QPersistentModelIndex(parentIndex)};
    Q_EMIT layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    std::vector<std::unique_ptr<Node>> sorted;
    for (Node* node : order) {
        auto owner = std::find_if(children.begin(), children.end(),
                                  [node](const std::unique_ptr<Node>& child) { return child.get() == node; });
        sorted.push_back(std::move(*owner));
    }
    children = std::move(sorted);
    parent->renumber();
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex& old : persistent) {
        const Node* node = nodeOf(old);
        if (node && node->parent == parent)
            changePersistentIndex(old, createIndex(node->position, old.column(), node));
    }
    Q_EMIT layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

const QBOutlineViewCell* LeftPaneModel::cell(const QModelIndex& index) const
{
    const Node* node = index.isValid() ? nodeOf(index) : nullptr;
    return node ? &node->row.cell : nullptr;
}

QModelIndex LeftPaneModel::topLevelItem(const QString& title) const
{
    for (const auto& child : m_root->children) {
        if (child->row.cell.title == title)
            return indexOf(child.get());
    }
    return {};
}

QModelIndex LeftPaneModel::sectionItem(LeftPaneSection section) const
{
    for (const auto& child : m_root->children) {
        if (child->row.cell.isSectionRow() && child->row.cell.section == section)
            return indexOf(child.get());
    }
    return {};
}

QModelIndex LeftPaneModel::find(const QBOutlineViewCell& cell) const
{
    return find(m_root.get(), cell);
}

QModelIndex LeftPaneModel::find(const Node* parent, const QBOutlineViewCell& cell) const
{
    for (const auto& child : parent->children) {
        if (child->row.cell.sameRow(cell))
            return indexOf(child.get());
        const QModelIndex below = find(child.get(), cell);
        if (below.isValid())
            return below;
    }
    return {};
}

LeftPaneModel::Node* LeftPaneModel::nodeOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return m_root.get();
    return index.model() == this ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex LeftPaneModel::indexOf(const Node* node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->position, 0, node);
}

QModelIndex LeftPaneModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    if (!node || column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[std::size_t(row)].get());
}

QModelIndex LeftPaneModel::parent(const QModelIndex& child) const
{
    const Node* node = child.isValid() ? nodeOf(child) : nullptr;
    return node ? indexOf(node->parent) : QModelIndex();
}

int LeftPaneModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const Node* node = nodeOf(parent);
    return node ? int(node->children.size()) : 0;
}

int LeftPaneModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool LeftPaneModel::hasChildren(const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    if (!node || parent.column() > 0)
        return false;
    return !node->children.empty() || (parent.isValid() && node->row.expandable);
}

QVariant LeftPaneModel::data(const QModelIndex& index, int role) const
{
    const Node* node = index.isValid() ? nodeOf(index) : nullptr;
    if (!node)
        return {};
    const LeftPaneRow& row = node->row;
    switch (role) {
    case Qt::DisplayRole: return row.cell.title;
    case Qt::DecorationRole: return row.image.isNull() ? QVariant() : QVariant(row.image);
    case ImageNameRole: return row.imageName.isEmpty() ? QVariant() : QVariant(row.imageName);
    case FileTypeRole: return row.fileType.isEmpty() ? QVariant() : QVariant(row.fileType);
    case GroupRole: return row.group;
    default: return {};
    }
}

Qt::ItemFlags LeftPaneModel::flags(const QModelIndex& index) const
{
    const Node* node = index.isValid() ? nodeOf(index) : nullptr;
    if (!node || !node->row.enabled)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
