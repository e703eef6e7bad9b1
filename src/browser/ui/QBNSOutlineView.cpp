#include "QBNSOutlineView.h"

#include "RowCellDelegate.h"

#include "browser/LeftPaneModel.h"
#include "browser/QBOutlineViewDataSourceForiOS.h"
#include "browser/RowRoles.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>

QBNSOutlineView::QBNSOutlineView(QTreeView& tree, QObject* parent) : QObject(parent), m_tree(tree)
{
    m_tree.setHeaderHidden(true);
    m_tree.setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree.setExpandsOnDoubleClick(false);
    m_tree.setItemDelegate(new RowCellDelegate(&m_tree));
    m_tree.setIconSize(QSize(16, 16));
    m_tree.setDragDropMode(QAbstractItemView::DropOnly);
    m_tree.setAcceptDrops(true);
    m_tree.setDropIndicatorShown(true);
    m_tree.setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree.installEventFilter(this);
    m_tree.viewport()->installEventFilter(this);
    connect(&m_tree, &QTreeView::expanded, this, [this](const QModelIndex& item) {
        if (m_source)
            m_source->itemWillExpand(item);
    });
    connect(&m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& item) {
        if (m_source)
            m_source->itemWillCollapse(item);
    });
    connect(&m_tree, &QWidget::customContextMenuRequested, this, &QBNSOutlineView::showContextMenu);
}

QBNSOutlineView::~QBNSOutlineView()
{
    disconnect(m_selectionConnection);
}

void QBNSOutlineView::setDataSource(QBOutlineViewDataSourceProtocol* source)
{
    disconnect(m_selectionConnection);
    m_source = source;
    m_tree.setModel(source ? &source->model() : nullptr);
    if (QItemSelectionModel* selection = m_tree.selectionModel()) {
        m_selectionConnection = connect(selection, &QItemSelectionModel::selectionChanged, this,
                                        &QBNSOutlineView::selectionChanged);
    }
    m_dispatched = QPersistentModelIndex();
}

void QBNSOutlineView::selectionChanged()
{
    const QModelIndex selected = selectedItem();
    if (selected == QModelIndex(m_dispatched))
        return;
    m_dispatched = selected;
    if (m_source)
        m_source->selectionDidChange();
}

void QBNSOutlineView::reloadData()
{
    if (m_source)
        m_source->reloadData();
}

QModelIndex QBNSOutlineView::selectedItem() const
{
    const QItemSelectionModel* selection = m_tree.selectionModel();
    return selection ? selection->selectedIndexes().value(0) : QModelIndex();
}

void QBNSOutlineView::selectItem(const QModelIndex& item)
{
    QItemSelectionModel* selection = m_tree.selectionModel();
    if (!selection || !item.isValid() || item.model() != m_tree.model())
        return;
    selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
}

void QBNSOutlineView::deselectAll()
{
    if (QItemSelectionModel* selection = m_tree.selectionModel())
        selection->clearSelection();
}

QModelIndex QBNSOutlineView::itemAtRow(int row) const
{
    const QAbstractItemModel* model = m_tree.model();
    QModelIndex item = model && row >= 0 ? model->index(0, 0) : QModelIndex();
    for (int i = 0; i < row && item.isValid(); ++i)
        item = m_tree.indexBelow(item);
    return item;
}

void QBNSOutlineView::expandItem(const QModelIndex& item)
{
    m_tree.expand(item);
}

bool QBNSOutlineView::isItemExpanded(const QModelIndex& item) const
{
    return m_tree.isExpanded(item);
}

void QBNSOutlineView::installNoDeviceDataSource()
{
    setDataSource(m_noDevice);
    reloadData();
    if (m_noDevice)
        expandItem(m_noDevice->model().topLevelItem(QStringLiteral("iCloud Apps")));
}

void QBNSOutlineView::setRowsEnabled(bool enabled)
{
    m_tree.setEnabled(enabled);
}

bool QBNSOutlineView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (watched != m_tree.viewport())
            return false;
        // Other buttons select nothing: a right click selects through the context menu.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        return mouse->button() != Qt::LeftButton || mousePressed(mouse->position().toPoint());
    }
    case QEvent::MouseMove:
        // Dragging over rows does not select them.
        return watched == m_tree.viewport() && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton);
    case QEvent::KeyPress: {
        if (watched != &m_tree)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
            deleteShortcut(selectedItem());
        // The pane has no keyboard navigation.
        return true;
    }
    default: return false;
    }
}

// True when the press is handled here and the tree must not see it.
bool QBNSOutlineView::mousePressed(const QPoint& position)
{
    const QModelIndex item = m_tree.indexAt(position);
    if (!item.isValid() || !m_source)
        return true;
    // The expansion arrow left of the row opens and closes it as usual.
    if (position.x() < m_tree.visualRect(item).left())
        return false;
    return !m_source->shouldSelectItem(item);
}

void QBNSOutlineView::showContextMenu(const QPoint& position)
{
    const QModelIndex item = m_tree.indexAt(position);
    // A section header is left as it is: a click on it would open it and select its first row.
    if (!item.isValid() || !m_source || item.data(GroupRole).toBool())
        return;
    // The row itself is selected (and opened) before its menu shows.
    if (m_source->shouldSelectItem(item))
        selectItem(item);
    if (!isShortcutRow(item))
        return;
    QMenu menu;
    const QPersistentModelIndex shortcut(item);
    menu.addAction(QStringLiteral("Rename Shortcut"), this, &QBNSOutlineView::renameShortcutRequested);
    menu.addAction(QStringLiteral("Delete Shortcut"), this, [this, shortcut] { deleteShortcut(shortcut); });
    menu.exec(m_tree.viewport()->mapToGlobal(position));
}

bool QBNSOutlineView::isShortcutRow(const QModelIndex& item) const
{
    if (!m_shortcutPane || m_source != m_shortcutPane)
        return false;
    const QBOutlineViewCell* cell = m_shortcutPane->cell(item);
    return cell && cell->isChildOf(LeftPaneSection::Shortcuts);
}

void QBNSOutlineView::deleteShortcut(const QModelIndex& item)
{
    if (!isShortcutRow(item))
        return;
    if (const QBBookmark::Key* key = m_shortcutPane->cell(item)->payload<QBBookmark::Key>())
        m_shortcutPane->deleteBookMark(QBBookmark::Key(*key));
}
