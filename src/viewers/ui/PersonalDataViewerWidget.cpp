/*
 * Holds what viewers have in common for the edit commands: which tables take part, and whether
 * select all and copy are possible. Tables join through addEditTable(), after which changes to
 * their selection or rows are announced by editStateChanged(), so that the can... answers can be
 * asked for again. The text to copy comes from the subclass.
 */
#include "PersonalDataViewerWidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSplitter>

#include <algorithm>

PersonalDataViewerWidget::~PersonalDataViewerWidget()
{
    // The widget hides its tables as it goes, after the viewer's own members
    // are gone: nothing the tables signal may reach the viewer any more.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

// The table needs its model before it is added, because the connections are made to the current
// model and selection model; replacing either later would leave the new one unheard. The order of
// adding matters too: the first table is the fallback for select all.
void PersonalDataViewerWidget::addEditTable(PersonalDataTableView* table)
{
    m_tables.push_back(table);
    const auto changed = [this] { Q_EMIT editStateChanged(); };
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, changed);
    connect(table->model(), &QAbstractItemModel::modelReset, this, changed);
    connect(table->model(), &QAbstractItemModel::rowsInserted, this, changed);
    connect(table->model(), &QAbstractItemModel::rowsRemoved, this, changed);
}

void PersonalDataViewerWidget::placeSideBySide(QWidget* correspondents, QWidget* records)
{
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(correspondents);
    splitter->addWidget(records);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 600});
    // Installs the widget's layout, so this is for a viewer that has none yet.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

// Prefers the focused table if it allows several rows. Otherwise the first table is used on the
// same condition: with focus in a single-selection list, select all still acts on the first table
// if that one allows it. Null means there is nothing to act on.
PersonalDataTableView* PersonalDataViewerWidget::selectAllTable() const
{
    const auto several = [](const PersonalDataTableView* table) {
        return table->selectionMode() == QAbstractItemView::ExtendedSelection ||
               table->selectionMode() == QAbstractItemView::MultiSelection;
    };
    const auto focused = std::find_if(m_tables.begin(), m_tables.end(),
                                      [](const PersonalDataTableView* table) { return table->hasFocus(); });
    if (focused != m_tables.end() && several(*focused))
        return *focused;
    return !m_tables.empty() && several(m_tables.front()) ? m_tables.front() : nullptr;
}

bool PersonalDataViewerWidget::canSelectAll() const
{
    const PersonalDataTableView* table = selectAllTable();
    return table && table->model()->rowCount() > 0;
}

void PersonalDataViewerWidget::selectAll()
{
    if (PersonalDataTableView* table = selectAllTable())
        table->selectAll();
}

bool PersonalDataViewerWidget::canCopy() const
{
    // A selection in any of the tables is enough, whether or not that table has the focus.
    return std::any_of(m_tables.begin(), m_tables.end(),
                       [](const PersonalDataTableView* table) { return table->selectionModel()->hasSelection(); });
}

void PersonalDataViewerWidget::copy()
{
    const QString text = textToCopy();
    // Without text the clipboard keeps its previous content.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}
