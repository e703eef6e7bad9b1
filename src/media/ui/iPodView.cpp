#include "iPodView.h"

#include "QBiPodMainTableView.h"
#include "iPodTrackTableModel.h"

#include "media/MediaLibraryHandler.h"
#include "media/QBiPodInterfaceHandler.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStringListModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const char* const kColumnTitles[] = {"Genre", "Artist", "Album"};

// A browser column's values under its title.
class BrowserColumnModel : public QStringListModel {
public:
    BrowserColumnModel(QString title, QObject* parent) : QStringListModel(parent), m_title(std::move(title)) {}
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_title;
        return QStringListModel::headerData(section, orientation, role);
    }

private:
    QString m_title;
};
} // namespace

iPodView::iPodView(MediaLibraryHandler& library, QBiPodInterfaceHandler& controller, QWidget* parent)
    : QWidget(parent), m_library(library), m_controller(controller)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    m_viewButton = new QToolButton(this);
    m_viewButton->setText(QStringLiteral("View"));
    m_viewButton->setPopupMode(QToolButton::InstantPopup);
    top->addWidget(m_viewButton);
    top->addStretch(1);
    layout->addLayout(top);

    m_mainSplit = new QSplitter(Qt::Vertical, this);
    m_mainSplit->addWidget(buildBrowser());
    buildTable();
    m_mainSplit->addWidget(m_table);
    m_mainSplit->setStretchFactor(1, 1);
    m_mainSplit->setSizes({180, 400});
    layout->addWidget(m_mainSplit, 1);
    buildViewMenu();

    connect(&m_library, &MediaLibraryHandler::viewMenuEnabledChanged, m_viewButton, &QWidget::setEnabled);
    connect(&m_controller, &QBiPodInterfaceHandler::browserChanged, this, &iPodView::showBrowser);
    connect(&m_controller, &QBiPodInterfaceHandler::tracksChanged, this, &iPodView::showTracks);
    connect(&m_controller, &QBiPodInterfaceHandler::browserVisibilityChanged, this, &iPodView::showBrowserVisibility);
    connect(&m_controller, &QBiPodInterfaceHandler::trackColumnsChanged, this, &iPodView::showTrackColumns);
    connect(m_browserSplit, &QSplitter::splitterMoved, this, [this] { m_controller.splitViewDidResizeSubviews(); });

    m_controller.setTableColumnMenu();
    m_controller.setColumnBrowser();
    m_viewButton->setEnabled(m_library.viewMenuEnabled());
    showBrowser();
    showTracks();
}

QWidget* iPodView::buildBrowser()
{
    m_browserSplit = new QSplitter(Qt::Horizontal, this);
    m_browserSplit->setChildrenCollapsible(false);
    for (int column = 0; column < 3; ++column) {
        auto* list = new QTreeView(m_browserSplit);
        const QString title = QString::fromLatin1(kColumnTitles[column]);
        list->setObjectName(title);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        m_columnModels[column] = new BrowserColumnModel(title, this);
        list->setModel(m_columnModels[column]);
        // A click on the column's title chooses "All".
        list->header()->setSectionsClickable(true);
        connect(list->header(), &QHeaderView::sectionClicked, this, [this, column] {
            m_controller.selectRow(static_cast<QBiPodInterfaceHandler::BrowserColumn>(column), 0);
        });
        connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, column](const QModelIndex& current) {
                    if (!m_updating && current.isValid())
                        m_controller.selectRow(static_cast<QBiPodInterfaceHandler::BrowserColumn>(column),
                                               current.row());
                });
        m_columns[column] = list;
        m_browserSplit->addWidget(list);
    }
    return m_browserSplit;
}

void iPodView::buildTable()
{
    m_table = new QBiPodMainTableView(this);
    m_model = new iPodTrackTableModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(Qt::UserRole);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_sorted->setSortLocaleAware(true);
    m_table->setModel(m_sorted);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(20);
    m_table->setSortingEnabled(true);
    // Newest first until the user sorts by a column.
    m_table->sortByColumn(12, Qt::DescendingOrder);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    header->resizeSection(0, 24);
    header->resizeSection(1, 220);
    header->resizeSection(iPodTrackTableModel::kOrderColumn, 40);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::sectionMoved, this, &iPodView::columnMoved);
    connect(m_table, &QTableView::doubleClicked, this, &iPodView::openRow);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &iPodView::selectionChanged);
    connect(m_sorted, &QAbstractItemModel::modelReset, this, &iPodView::selectionChanged);
}

void iPodView::buildViewMenu()
{
    auto* menu = new QMenu(m_viewButton);
    for (int column = 0; column < 3; ++column) {
        QAction* action = menu->addAction(
            QStringLiteral("Show %1 Column").arg(QString::fromLatin1(kColumnTitles[column])));
        action->setCheckable(true);
        action->setData(column);
        // The item's state before the click decides: shown columns collapse.
        connect(action, &QAction::triggered, this, [this, column](bool checked) {
            m_controller.toggleBrowserColumns(column, !checked);
            m_controller.splitViewDidResizeSubviews();
        });
    }
    QMenu* columns = menu->addMenu(QStringLiteral("Columns"));
    for (int tag = 0; tag < QBiPodInterfaceHandler::kToggleableColumns; ++tag) {
        const QString title = m_model->headerData(tag, Qt::Horizontal).toString();
        QAction* action = columns->addAction(title.isEmpty() ? QStringLiteral("Kind") : title);
        action->setCheckable(true);
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag] { m_controller.toggleColumn(tag); });
    }
    m_viewButton->setMenu(menu);
    // The same column items on the table's header.
    connect(m_table->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this, columns](const QPoint& at) { columns->exec(m_table->horizontalHeader()->mapToGlobal(at)); });
}

void iPodView::showBrowser()
{
    m_updating = true;
    for (int column = 0; column < 3; ++column) {
        const auto which = static_cast<QBiPodInterfaceHandler::BrowserColumn>(column);
        m_columnModels[column]->setStringList(m_controller.rows(which));
        const QModelIndex selected = m_columnModels[column]->index(m_controller.selectedRow(which));
        m_columns[column]->setCurrentIndex(selected);
    }
    m_updating = false;
}

void iPodView::showBrowserVisibility()
{
    m_mainSplit->widget(0)->setVisible(!m_controller.isBrowserCollapsed());
    int shown = 0;
    for (int column = 0; column < 3; ++column) {
        m_columns[column]->setVisible(!m_controller.isColumnCollapsed(column));
        shown += m_controller.isColumnCollapsed(column) ? 0 : 1;
    }
    // Equal widths for the columns shown.
    if (shown > 0) {
        const int width = m_browserSplit->width() / shown;
        QList<int> sizes;
        for (int column = 0; column < 3; ++column)
            sizes.append(m_controller.isColumnCollapsed(column) ? 0 : width);
        m_browserSplit->setSizes(sizes);
    }
    const QList<QAction*> actions = m_viewButton->menu() ? m_viewButton->menu()->actions() : QList<QAction*>();
    for (QAction* action : actions)
        if (action->isCheckable() && action->data().toInt() < 3)
            action->setChecked(!m_controller.isColumnCollapsed(action->data().toInt()));
}

void iPodView::showTracks()
{
    m_model->setTracks(m_controller.trackRows(), m_library.arrangedTracks());
}

void iPodView::showTrackColumns()
{
    QHeaderView* header = m_table->horizontalHeader();
    for (int tag = 0; tag < QBiPodInterfaceHandler::kTrackColumns; ++tag) {
        const bool shown = m_controller.isTrackColumnShown(tag);
        if (shown && header->isSectionHidden(tag))
            header->moveSection(header->visualIndex(tag), header->count() - 1); // shown again at the end
        header->setSectionHidden(tag, !shown);
    }
    const int order = iPodTrackTableModel::kOrderColumn;
    header->setSectionHidden(order, !m_controller.showsOrderColumn());
    if (m_controller.showsOrderColumn() && header->visualIndex(order) != 0) {
        const QSignalBlocker blocker(header);
        header->moveSection(header->visualIndex(order), 0);
    }
    if (QMenu* menu = m_viewButton->menu())
        for (QAction* action : menu->findChildren<QAction*>())
            if (action->isCheckable() && action->parent() != menu)
                action->setChecked(m_controller.isTrackColumnShown(action->data().toInt()));
}

void iPodView::columnMoved(int logical, int from, int to)
{
    Q_UNUSED(to);
    if (MediaLibraryHandler::shouldReorderColumn(iPodTrackTableModel::identifier(logical)))
        return;
    QHeaderView* header = m_table->horizontalHeader();
    const QSignalBlocker blocker(header);
    header->moveSection(header->visualIndex(logical), from);
}

void iPodView::openRow(const QModelIndex& index)
{
    if (index.isValid())
        m_library.openMedia(m_model->track(m_sorted->mapToSource(index).row()));
}

void iPodView::setDragExport(TrackDragExport* dragExport, PromisedFilesDragData::RunUntil runUntil)
{
    m_table->setDragExport(
        dragExport, [this] { return selectedTracks(); }, std::move(runUntil));
}

std::vector<iPodTrackPtr> iPodView::selectedTracks() const
{
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<iPodTrackPtr> tracks;
    for (const QModelIndex& row : rows)
        if (iPodTrackPtr track = m_model->track(m_sorted->mapToSource(row).row()))
            tracks.push_back(std::move(track));
    return tracks;
}

void iPodView::selectionChanged()
{
    Q_EMIT selectedTracksChanged(selectedTracks());
}
