/*
 * Shows a device tree as side-by-side columns and keeps them in step with the selection, the path
 * being set and the model's listings. A selection change closes the columns after it and opens
 * another for a single folder. setPath makes the same walk by name, stops at a folder that is not
 * listed yet and goes on when folderListed reports it. Columns are added and removed only at the
 * end of m_columns, so a column keeps its number for life. m_selecting marks the walk's own
 * selection changes; other selection changes end a waiting walk through userMovedOn.
 */
#include "QBNSBrowser.h"

#include "QBNSMatrix.h"
#include "RowCellDelegate.h"

#include "browser/DeviceTreeModel.h"
#include "browser/QBBrowserDataSource.h"
#include "browser/QBNodeInfo.h"
#include "platform/PathBytes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {
constexpr int kColumnWidth = 220;

// The item's name with its bytes (the row shows it with replacement characters).
QString itemName(const DeviceTreeModel* model, const QModelIndex& item)
{
    // Without a model, or for an item that has no node, the name is empty.
    const std::shared_ptr<QBNodeInfo> node = model ? model->nodeInfo(item) : nullptr;
    return node ? node->lastPathComponent() : QString();
}
} // namespace

QBNSBrowser::QBNSBrowser(QWidget* parent) : QWidget(parent)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip = new QWidget(m_scroll);
    m_layout = new QHBoxLayout(m_strip);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // The stretch stays the last item of the layout, because addColumn inserts at count() - 1:
    // with two columns and the stretch the count is 3, and the new column goes in at 2.
    m_layout->addStretch(1);
    m_scroll->setWidget(m_strip);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_cells = new RowCellDelegate(this);
}

QBNSBrowser::~QBNSBrowser()
{
    // QObject would cut these connections only in its own destructor, after m_columns and the
    // other members are gone; a model signal before that would reach a half-destroyed browser.
    for (const QMetaObject::Connection& connection : m_modelConnections)
        disconnect(connection);
}

// The columns hold indexes of the old model, so all of them go before the new model is taken. A
// null model leaves the browser empty, and loadColumnZero still reports the changed selection.
void QBNSBrowser::setModel(DeviceTreeModel* model)
{
    for (const QMetaObject::Connection& connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    removeColumnsAfter(-1);
    m_model = model;
    if (m_model) {
        m_modelConnections << connect(m_model, &QAbstractItemModel::modelReset, this, &QBNSBrowser::loadColumnZero)
                           << connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &QBNSBrowser::rowsGoing)
                           << connect(m_model, &QAbstractItemModel::rowsRemoved, this,
                                      &QBNSBrowser::dropVanishedColumns)
                           << connect(m_model, &DeviceTreeModel::folderListed, this, &QBNSBrowser::folderListed);
    }
    loadColumnZero();
}

QBNSMatrix* QBNSBrowser::matrixInColumn(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? m_columns[std::size_t(column)].matrix : nullptr;
}

void QBNSBrowser::addColumn(const QModelIndex& folder)
{
    // The size before the push below is the new column's position in m_columns, so column() and
    // the position agree.
    auto* matrix = new QBNSMatrix(*this, int(m_columns.size()), m_strip);
    matrix->setItemDelegate(m_cells);
    matrix->setFixedWidth(kColumnWidth);
    matrix->setModel(m_model);
    matrix->setRootIndex(folder);
    const int column = matrix->column();
    connect(matrix->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, column] { columnSelectionChanged(column); });
    connect(matrix, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_dataSource)
            m_dataSource->openFileOnDevice();
    });
    m_layout->insertWidget(m_layout->count() - 1, matrix);
    // Shown now, not on the next turn of the event loop: the keyboard may move into it at once.
    if (m_strip->isVisible())
        matrix->show();
    m_columns.push_back({matrix, QPersistentModelIndex(folder)});
    // The column is already in m_columns at this point, so folderListed can find it when the
    // listing comes in.
    if (m_model->canFetchMore(folder))
        m_model->fetchMore(folder);
    m_scroll->horizontalScrollBar()->setValue(m_scroll->horizontalScrollBar()->maximum());
    // The first column holds the keyboard until the one it was in is back.
    if (column == 0 || (m_lostFocus && column == m_lostFocus->column))
        takeBackFocus(column);
}

// Keeps the columns up to and including the given one: with four columns, 1 removes columns 3 and
// 2, and -1 removes all. It reports no selection change; that is left to the callers.
void QBNSBrowser::removeColumnsAfter(int column)
{
    std::optional<int> focused;
    while (int(m_columns.size()) > column + 1) {
        QBNSMatrix* matrix = m_columns.back().matrix;
        m_columns.pop_back();
        // Hiding a column can pass the keyboard on to a neighbour that is removed next, so only
        // the first match counts as the column the keyboard was in.
        if (window()->focusWidget() == matrix && !focused)
            focused = matrix->column();
        // The column may be busy in its own event or drag: it goes once that is over.
        matrix->disconnect(this);
        // The selection model is a sender of its own and has to be cut off separately. A late
        // change in a removed column would otherwise still call columnSelectionChanged with its
        // number and close columns that took its place.
        matrix->selectionModel()->disconnect(this);
        m_layout->removeWidget(matrix);
        matrix->hide();
        matrix->discard();
    }
    // A column noted by an earlier removal wins, since the keyboard may only be resting in this
    // one until its own column is back. The focus widget is read after the hiding, so it is the
    // one the keyboard went to.
    if (focused)
        m_lostFocus = LostFocus{m_lostFocus ? m_lostFocus->column : *focused, window()->focusWidget()};
}

void QBNSBrowser::loadColumnZero()
{
    // A path still being set is given up here, and its whenSet is not called.
    m_pending.reset();
    removeColumnsAfter(-1);
    if (m_model)
        addColumn(QModelIndex());
    selectionDidChange();
}

QModelIndexList QBNSBrowser::selectedRows(int column) const
{
    const QBNSMatrix* matrix = matrixInColumn(column);
    QModelIndexList rows = matrix ? matrix->selectionModel()->selectedIndexes() : QModelIndexList();
    // The selection model gives its indexes in no promised row order; sorting makes copied paths
    // and the names noted for a refresh follow the rows on screen.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return rows;
}

bool QBNSBrowser::isFolder(const QModelIndex& item) const
{
    const std::shared_ptr<QBNodeInfo> node = m_model ? m_model->nodeInfo(item) : nullptr;
    return node && node->isDirectory();
}

void QBNSBrowser::columnSelectionChanged(int column)
{
    // During setPath the walk opens and closes the columns itself; going on here would reset
    // m_pending through userMovedOn and end the walk.
    if (m_selecting)
        return;
    userMovedOn();
    const QModelIndexList rows = selectedRows(column);
    // With columns 0 to 3 open, selecting a folder in column 1 removes 3 and 2 and then adds a new
    // column 2. A file or several rows leave column 1 as the last.
    removeColumnsAfter(column);
    if (rows.size() == 1 && isFolder(rows.first()))
        addColumn(rows.first());
    selectionDidChange();
}

void QBNSBrowser::selectionDidChange()
{
    if (m_dataSource)
        m_dataSource->browserSelectionDidChange();
    Q_EMIT selectedItemsChanged();
}

QBNSMatrix* QBNSBrowser::currentMatrix() const
{
    // hasFocus() is false while another window is active, so the last column is the current one
    // then.
    for (const Column& column : m_columns)
        if (column.matrix->hasFocus())
            return column.matrix;
    return m_columns.empty() ? nullptr : m_columns.back().matrix;
}

bool QBNSBrowser::canSelectAll() const
{
    const QBNSMatrix* matrix = currentMatrix();
    return matrix && matrix->model() && matrix->model()->rowCount(matrix->rootIndex()) > 0;
}

void QBNSBrowser::selectAll()
{
    if (QBNSMatrix* matrix = currentMatrix())
        matrix->selectAll();
}

bool QBNSBrowser::canCopy() const
{
    return m_model && !selectedItems().isEmpty();
}

void QBNSBrowser::copy()
{
    QStringList paths;
    for (const QModelIndex& item : selectedItems())
        if (const std::shared_ptr<QBNodeInfo> node = m_model ? m_model->nodeInfo(item) : nullptr)
            paths << PathBytes::shown(node->absolutePath());
    if (!paths.isEmpty())
        QGuiApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

QString QBNSBrowser::path() const
{
    // While a path is being set, callers get where it is heading and not the part reached so far.
    // Otherwise the selection in the last column counts too, hence the + 1.
    return m_pending ? m_pending->target : pathToColumn(lastColumn() + 1);
}

QString QBNSBrowser::pathToColumn(int column) const
{
    // A column with several rows selected ends the path at its folder.
    QStringList names;
    // With "a" selected in column 0 and "b" in column 1, column 2 gives "/a/b", column 1 gives
    // "/a" and column 0 gives "/".
    for (int at = 0; at < column; ++at) {
        const QModelIndexList rows = selectedRows(at);
        if (rows.size() != 1)
            break;
        names << itemName(m_model, rows.first());
    }
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

void QBNSBrowser::setPath(const QString& path, std::function<void()> whenSet)
{
    const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Empty parts are dropped, so "//a/b/" becomes the names a and b and the target "/a/b". A path
    // already pending is replaced, and its whenSet is never called.
    m_pending = PendingPath{names, QLatin1Char('/') + names.join(QLatin1Char('/')), std::move(whenSet)};
    if (!m_model) {
        finishPath();
        return;
    }
    // Clearing the selection of column 0 would otherwise come back through columnSelectionChanged
    // and throw away the path just stored.
    m_selecting = true;
    removeColumnsAfter(0);
    if (m_columns.empty())
        addColumn(QModelIndex());
    else
        m_columns.front().matrix->selectionModel()->clearSelection();
    m_selecting = false;
    continuePath();
}

void QBNSBrowser::continuePath()
{
    // Every folder on the way is listed before the path counts as set, the last one too.
    while (m_pending) {
        // Each turn takes this reference anew, because addColumn below grows m_columns and can
        // move its elements. There is a column to take, as setPath has made sure of column 0.
        const Column& last = m_columns.back();
        const QModelIndex folder = last.folder;
        if (!m_model->isListed(folder)) {
            // Goes on when the folder's listing is in (folderListed).
            if (m_model->canFetchMore(folder))
                m_model->fetchMore(folder);
            return;
        }
        if (m_pending->remaining.isEmpty())
            break;
        // Each turn uses up one name. For "/a/f.txt" the first turn selects a and opens its
        // column, the second selects the file and stops there. A name that is not found ends the
        // path at the folder reached, and whenSet is called all the same.
        const QModelIndex item = m_model->childNamed(folder, m_pending->remaining.takeFirst());
        if (!item.isValid())
            break;
        m_selecting = true;
        last.matrix->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        m_selecting = false;
        if (!isFolder(item))
            break;
        addColumn(item);
    }
    finishPath();
}

void QBNSBrowser::finishPath()
{
    if (!m_pending)
        return;
    // The callback is moved out and m_pending reset before anything is told: path() then answers
    // from the columns, and a callback that sets another path does not have it wiped out here.
    const std::function<void()> whenSet = std::move(m_pending->whenSet);
    m_pending.reset();
    // The path went less deep than the column the keyboard was in.
    if (m_lostFocus) {
        // If the keyboard was in column 3 and the path ends with column 1 as the last, it goes to
        // min(3, 1) = 1.
        takeBackFocus(std::min(m_lostFocus->column, lastColumn()));
        m_lostFocus.reset();
    }
    selectionDidChange();
    if (whenSet)
        whenSet();
}

void QBNSBrowser::folderListed(const QModelIndex& folder, bool listed)
{
    // The validity check matters because the root folder is an invalid index too: with nothing
    // stepped into, a listing of the root would match.
    if (m_steppedInto.isValid() && QModelIndex(m_steppedInto) == folder) {
        m_steppedInto = QPersistentModelIndex();
        for (int column = 1; listed && column <= lastColumn(); ++column)
            if (folderInColumn(column) == folder)
                selectFirstRowOfFocused(column);
    }
    if (m_replacedRows && QModelIndex(m_replacedRows->folder) == folder) {
        // The note is taken out before use, so it serves for one listing only. If the listing
        // failed it is dropped, and a path waiting on this folder is still handled below.
        ReplacedRows where = *std::exchange(m_replacedRows, std::nullopt);
        if (listed) {
            returnTo(std::move(where));
            return;
        }
    }
    // A path waits only for the folder of the last column; listings of other folders do not move
    // it on.
    if (!m_pending || m_columns.empty() || QModelIndex(m_columns.back().folder) != folder)
        return;
    // A listing the device did not answer leaves the earlier one, which the path goes on through.
    if (listed || m_model->isListed(folder))
        continuePath();
    else
        finishPath();
}

void QBNSBrowser::rowsGoing(const QModelIndex& folder)
{
    // A folder being listed loses rows only when its listing comes in; a path
    // being set through it waits for that listing anyway. Where the user is
    // is read now, not when the listing began: the rows stayed theirs to use.
    if (m_model->isListed(folder) || m_model->canFetchMore(folder) ||
        (m_pending && QModelIndex(m_columns.back().folder) == folder))
        return;
    for (int column = 0; column <= lastColumn(); ++column) {
        if (folderInColumn(column) != folder)
            continue;
        // The place is kept as path and names, since the indexes of the rows do not outlive their
        // removal. path() gives the target when a path is being set.
        ReplacedRows where{QPersistentModelIndex(folder), path(), {}, {}, keyboardColumn(), {}};
        if (m_pending) {
            where.whenSet = m_pending->whenSet;
        } else if (const QList<QModelIndex> selected = selectedItems(); selected.size() > 1) {
            // Several rows are selected in the last column only (a selection ends the columns after it).
            for (const QModelIndex& item : selected)
                where.selectedTogether << itemName(m_model, item);
            where.currentRow = itemName(m_model, matrixInColumn(lastColumn())->currentIndex());
        }
        m_replacedRows = std::move(where);
        return;
    }
}

void QBNSBrowser::returnTo(ReplacedRows where)
{
    // The keyboard comes back to its column as the columns are made again,
    // unless it has gone elsewhere meanwhile.
    if (where.keyboardColumn)
        m_lostFocus = LostFocus{*where.keyboardColumn, window()->focusWidget()};
    const QString path = where.path;
    setPath(path, [this, path, together = std::move(where.selectedTogether), currentRow = std::move(where.currentRow),
                   whenSet = std::move(where.whenSet)] {
        // Rows selected together are in the last column, the one the path's folder opened.
        const int last = lastColumn();
        // With x and y selected inside "/a", the noted path is "/a" and the last column is 1, so
        // pathToColumn(1) must give "/a" again. If the folder is gone the path ends earlier, and
        // the names are not looked up in a wrong folder.
        if (!together.isEmpty() && pathToColumn(last) == path) {
            const QModelIndex folder = folderInColumn(last);
            QList<QModelIndex> items;
            for (const QString& name : together)
                if (const QModelIndex item = m_model->childNamed(folder, name); item.isValid())
                    items << item;
            // This runs after m_pending is reset and outside m_selecting, so
            // columnSelectionChanged reacts: if just one folder is left of the rows, its column
            // opens.
            selectItems(items);
            // The keys go on from the row they were on.
            if (const QModelIndex current = m_model->childNamed(folder, currentRow); current.isValid())
                matrixInColumn(last)->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        }
        if (whenSet)
            whenSet();
    });
}

std::optional<int> QBNSBrowser::keyboardColumn() const
{
    const QWidget* focus = window()->focusWidget();
    for (int column = 0; column <= lastColumn(); ++column)
        if (matrixInColumn(column) == focus)
            return column;
    return std::nullopt;
}

void QBNSBrowser::dropVanishedColumns()
{
    // Column 0 is left out because its folder is invalid by design. Elsewhere an invalid index
    // means the folder's row was removed, and the columns after it go with it.
    for (int column = 1; column <= lastColumn(); ++column) {
        if (!m_columns[std::size_t(column)].folder.isValid()) {
            removeColumnsAfter(column - 1);
            return;
        }
    }
}

QList<QModelIndex> QBNSBrowser::selectedItems() const
{
    // The deepest selection counts. When a folder is open and nothing is selected in its column,
    // the folder itself is the selected item.
    for (int column = lastColumn(); column >= 0; --column) {
        const QModelIndexList rows = selectedRows(column);
        if (!rows.isEmpty())
            return rows;
    }
    return {};
}

void QBNSBrowser::selectItems(const QList<QModelIndex>& items)
{
    if (items.isEmpty())
        return;
    // The first item decides the folder. Items from other folders are skipped, and nothing happens
    // if no column shows that folder.
    const QModelIndex folder = items.first().parent();
    for (const Column& column : m_columns) {
        if (QModelIndex(column.folder) != folder)
            continue;
        QItemSelection selection;
        for (const QModelIndex& item : items) {
            if (item.parent() == folder)
                selection.select(item, item);
        }
        column.matrix->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        return;
    }
}

QModelIndex QBNSBrowser::folderInColumn(int column) const
{
    // A number out of range gives the same invalid index as column 0, so a caller that must tell
    // them apart checks the range first.
    return column >= 0 && column <= lastColumn() ? QModelIndex(m_columns[std::size_t(column)].folder) : QModelIndex();
}

void QBNSBrowser::reloadColumn(int column)
{
    if (!m_model || column < 0 || column > lastColumn())
        return;
    // The path is read before the reload, which may take away the rows it is made of.
    const QString path = this->path();
    m_model->reloadSubNodes(folderInColumn(column));
    setPath(path);
}

void QBNSBrowser::rightMouseDown(QBNSMatrix& matrix, const QModelIndex& item)
{
    if (!item.isValid())
        return;
    // A selection of several rows in the last column stays for its menu.
    if (matrix.selectionModel()->isSelected(item) && matrix.column() == lastColumn())
        return;
    // A click on "c" in column 1 with "a" selected before it sets "/a/c"; in column 0 the path is
    // "/" already and gets no second slash, giving "/c".
    QString path = pathToColumn(matrix.column());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    setPath(path + itemName(m_model, item));
}

void QBNSBrowser::leftMouseDown(QBNSMatrix& matrix)
{
    // A click on the row already selected changes no selection: what was
    // selected after it goes all the same.
    userMovedOn();
    // If something was selected there, clearing it runs columnSelectionChanged for that column,
    // which closes the columns after it.
    if (QBNSMatrix* next = matrixInColumn(matrix.column() + 1))
        next->selectionModel()->clearSelection();
}

bool QBNSBrowser::keyDown(QBNSMatrix& matrix, const QKeyEvent& event)
{
    const int key = event.key();
    const bool walks = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier and is let through; with another modifier the
    // key is left to the list view.
    if (!walks || (event.modifiers() & ~Qt::KeypadModifier))
        return false;
    userMovedOn();
    const int column = matrix.column();
    if (key == Qt::Key_Left) {
        if (QBNSMatrix* before = matrixInColumn(column - 1)) {
            // The folder selected before becomes the selection again.
            focusColumn(*before);
            // With this selection gone, selectedItems() falls back to the folder in the column
            // before, and the columns after this one close.
            matrix.selectionModel()->clearSelection();
        }
    } else if (!stepIntoFolder(column) && key != Qt::Key_Right && m_dataSource) {
        // Reached by Return or Enter when the column has no single folder to step into: a file,
        // several rows or no selection.
        m_dataSource->openFileOnDevice();
    }
    return true;
}

bool QBNSBrowser::stepIntoFolder(int column)
{
    const QModelIndexList rows = selectedRows(column);
    QBNSMatrix* next = matrixInColumn(column + 1);
    if (rows.size() != 1 || !isFolder(rows.first()) || !next)
        return false;
    focusColumn(*next);
    // A folder still being listed gets its first row selected once its rows are in.
    m_steppedInto = QPersistentModelIndex(m_model->isListed(next->rootIndex()) ? QModelIndex() : next->rootIndex());
    selectFirstRowOfFocused(column + 1);
    return true;
}

void QBNSBrowser::selectFirstRowOfFocused(int column)
{
    // The column the keyboard is in, also while another window is in front.
    QBNSMatrix* matrix = matrixInColumn(column);
    // A listing may come in late, so a row selected meanwhile is kept, and nothing is selected if
    // the keyboard has left the column.
    if (!matrix || window()->focusWidget() != matrix || matrix->selectionModel()->hasSelection())
        return;
    const QModelIndex first = m_model->index(0, 0, matrix->rootIndex());
    if (first.isValid())
        matrix->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
}

void QBNSBrowser::focusColumn(QBNSMatrix& matrix)
{
    matrix.setFocus(Qt::OtherFocusReason);
    m_scroll->ensureWidgetVisible(&matrix, 0, 0);
}

void QBNSBrowser::takeBackFocus(int column)
{
    QBNSMatrix* matrix = matrixInColumn(column);
    if (!m_lostFocus || !matrix)
        return;
    QWidget* now = window()->focusWidget();
    // The keyboard is neither where the removal left it nor inside the browser, so it was moved
    // elsewhere and is not pulled back.
    if (now != m_lostFocus->movedTo && !isAncestorOf(now)) {
        m_lostFocus.reset();
        return;
    }
    // A stop on the way keeps the note: if the keyboard was in column 2, it waits in the new
    // column 0 and moves on when column 2 is made.
    if (column == m_lostFocus->column)
        m_lostFocus.reset();
    else
        m_lostFocus->movedTo = matrix;
    focusColumn(*matrix);
}

void QBNSBrowser::userMovedOn()
{
    // The whenSet of the path given up is dropped without being called.
    m_pending.reset();
    m_lostFocus.reset();
}
