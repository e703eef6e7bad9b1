/*
 * Runs a viewer built around one table: it keeps the selection across searches and sorts, and
 * turns rows into files for opening, copying and dragging. A subclass supplies the records through
 * setSelection() and the files through exportRequest(); this class adds the folder and what
 * happens afterwards, then starts the job. Changes to the rows go through reload(), so the
 * subclass hears of them once, when the table is consistent again. Copying takes two calls:
 * collectForCopy() stores the request and writeCollectedToFolder() starts it.
 */
#include "OneListViewer.h"

#include "platform/ExportFileNames.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>

#include <unordered_set>

OneListViewer::OneListViewer(Services services, const QString& dragImage, std::vector<ViewerTableModel::Column> columns,
                             QWidget* parent)
    : PersonalDataViewerWidget(parent), m_services(std::move(services)), m_table(new PersonalDataTableView(dragImage))
{
    // The count is looked up at call time because m_recordCount is still empty here; the subclass
    // fills it with setSelection() after this constructor.
    m_model = new ViewerTableModel([this] { return m_recordCount(); }, std::move(columns), this);
    // Setting the model also creates the selection model, so this comes before addEditTable() and
    // the connections below, which need both.
    m_table->setModel(m_model);
    addEditTable(m_table);
    // Unsorted: the load's order.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { chosenRecordsChanged(); });
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { sortClicked(column); });
    // Opens the whole selection, not just the row that was hit.
    connect(m_table, &PersonalDataTableView::rowDoubleClicked, this,
            [this] { openRows(m_table->selectedRowNumbers()); });
    m_table->setExportForDrag(
        [this](const QList<int>& rows, std::function<void(QStringList)> done) {
            ViewerExportJob::Request request = exportRequest(rows, ExportFile::WhenExisting::Ask);
            if (request.files.empty()) {
                // The drag still gets an answer when there is nothing to write; otherwise done
                // would not be called at all.
                done({});
                return;
            }
            request.folder = ExportFileNames::newFolder(m_services.temporaryFolder, QStringLiteral("Drag"));
            request.finished = [done](const ExportReport& report) { done(report.written); };
            m_services.exports.start(std::move(request));
        },
        m_services.runUntil);
}

void OneListViewer::setDetailView(QWidget* view)
{
    m_detail = view;
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    layout()->removeWidget(m_table);
    splitter->addWidget(m_table);
    splitter->addWidget(view);
    // Extra width goes to the detail view, while the list keeps its own.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({420, 480});
    layout()->addWidget(splitter);
}

void OneListViewer::reload(const std::function<void()>& change)
{
    // Remembers records by address because row numbers shift when the list is sorted or searched.
    // The addresses are only compared, not followed.
    std::unordered_set<const void*> chosen;
    for (const int row : m_table->selectedRowNumbers())
        chosen.insert(m_recordAt(row));
    {
        // Keeps the selection signals of the intermediate steps from reaching the detail view. The
        // table's own view does not hear them either, which is why the viewport is updated by hand
        // afterwards.
        const QSignalBlocker blocker(m_table->selectionModel());
        change();
        m_model->reload();
        if (!chosen.empty()) {
            QItemSelection selection;
            for (int row = 0; row < m_recordCount() && m_model->isAttached(); ++row)
                if (chosen.count(m_recordAt(row)))
                    selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
            m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        }
    }
    m_table->viewport()->update();
    chosenRecordsChanged();
}

void OneListViewer::searchForString(const QString& text)
{
    reload([this, &text] { m_search(text); });
}

void OneListViewer::sortClicked(int column)
{
    // Clicking a new column sorts ascending and clicking it again reverses: three clicks on one
    // column give ascending, descending, ascending.
    const Qt::SortOrder order = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                            : Qt::AscendingOrder;
    bool sorted = false;
    // reload() runs the function before it returns, so sorted holds the answer by the time it is
    // checked.
    reload([&] { sorted = sortBy(column, order); });
    if (!sorted)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    m_table->horizontalHeader()->setSortIndicator(column, order);
}

void OneListViewer::detachTables()
{
    m_model->setAttached(false);
    chosenRecordsChanged();
}

void OneListViewer::attachTables()
{
    m_model->setAttached(true);
    chosenRecordsChanged();
}

void OneListViewer::openRecords()
{
    const QList<int> rows = m_table->selectedRowNumbers();
    if (!rows.isEmpty())
        openRows(rows);
}

void OneListViewer::openRows(const QList<int>& rows)
{
    // Openings share one folder, so a file left by an earlier opening is replaced without a
    // question, whereas copies and drags ask.
    ViewerExportJob::Request request = exportRequest(rows, ExportFile::WhenExisting::Replace);
    if (request.files.empty())
        return;
    request.folder = QDir(m_services.temporaryFolder).filePath(QStringLiteral("Open"));
    QDir().mkpath(request.folder);
    request.playSound = false;
    // Captures the workspace rather than this viewer, so the callback does not depend on the
    // viewer still existing when the job finishes.
    platform::Workspace& workspace = m_services.workspace;
    // Only what this opening wrote is opened.
    request.finished = [&workspace](const ExportReport& report) {
        for (const QString& path : report.written)
            workspace.openFile(path);
    };
    m_services.exports.start(std::move(request));
}

bool OneListViewer::collectForCopy(CopyScope scope)
{
    QList<int> rows = m_table->selectedRowNumbers();
    // Any scope other than the selection takes every row the table has at that moment, so a search
    // narrows it too.
    if (scope != CopyScope::Selection) {
        rows.clear();
        for (int row = 0; row < m_model->rowCount(); ++row)
            rows << row;
    }
    m_collected = exportRequest(rows, ExportFile::WhenExisting::Ask);
    return !m_collected.files.empty();
}

void OneListViewer::writeCollectedToFolder(const QString& folder)
{
    // Works on a copy, leaving the collected request intact.
    ViewerExportJob::Request request = m_collected;
    request.folder = folder;
    m_services.exports.start(std::move(request));
}
