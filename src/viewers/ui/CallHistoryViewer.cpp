#include "CallHistoryViewer.h"

#include "platform/Workspace.h"
#include "uibase/ui/NamedImages.h"
#include "viewers/ViewerExportJob.h"

namespace {
using DataSource = QBCallHistoryTableViewDataSource;

std::vector<ViewerColumn<QBCallHistory>> callColumns()
{
    std::vector<ViewerColumn<QBCallHistory>> columns{
        {DataSource::Columns::kType, QString(),
         [](const QBCallHistory& call, int role) -> QVariant {
             const QString image = DataSource::imageForStatus(call.theStatus());
             return role == Qt::DecorationRole && !image.isEmpty() ? QVariant(NamedImages::image(image)) : QVariant();
         },
         [](const QBCallHistory& a, const QBCallHistory& b) { return a.theStatus() < b.theStatus(); }}};
    for (ViewerColumn<QBCallHistory>& column : DataSource::Columns::textColumns())
        columns.push_back(std::move(column));
    return columns;
}

const QString kFailureTitle = QStringLiteral("Copying Call History Error");
} // namespace

CallHistoryViewer::CallHistoryViewer(ViewerWidgetServices services, QWidget* parent)
    : CorrespondentsViewer(QStringLiteral("CallHistoryDandD"), QStringLiteral("Correspondents"), services.window,
                           callColumns(), parent),
      m_services(std::move(services))
{
    connect(nameTableView(), &PersonalDataTableView::rowDoubleClicked, this, [this] {
        open(dataSource().addToDraggedObjectsFromTableView(Table::Correspondents,
                                                           nameTableView()->selectedRowNumbers()));
    });
    connect(recordsTableView(), &PersonalDataTableView::rowDoubleClicked, this, [this] {
        open(dataSource().addToDraggedObjectsFromTableView(Table::Calls, recordsTableView()->selectedRowNumbers()));
    });
    const auto exportForDrag = [this](Table table) {
        return [this, table](const QList<int>& rows, const QString& folder, ViewerWidgetServices::Finished finished) {
            exportCollected(dataSource().addToDraggedObjectsFromTableView(table, rows), folder, std::move(finished));
        };
    };
    m_services.setDragExport(*nameTableView(), exportForDrag(Table::Correspondents));
    m_services.setDragExport(*recordsTableView(), exportForDrag(Table::Calls));
}

CallHistoryViewer::Collected CallHistoryViewer::selectedForOpening() const
{
    const QList<int> rows = recordsTableView()->selectedRowNumbers();
    return rows.isEmpty() ? dataSource().addToDraggedObjectsFromTableView(Table::Correspondents,
                                                                          nameTableView()->selectedRowNumbers())
                          : dataSource().addToDraggedObjectsFromTableView(Table::Calls, rows);
}

void CallHistoryViewer::openRecords()
{
    open(selectedForOpening());
}

QString CallHistoryViewer::textToCopy() const
{
    return QString::fromUtf8(DataSource::getTextToBeSaved(selectedForOpening()));
}

void CallHistoryViewer::open(const Collected& collected)
{
    if (collected.isEmpty())
        return;
    platform::Workspace& workspace = m_services.workspace;
    m_services.openTemporaryText(
        {DataSource::getHistorySaveName(collected), [collected] { return DataSource::getTextToBeSaved(collected); },
         QString::fromLatin1(DataSource::kLoadingText), kFailureTitle, QStringLiteral("openCall"),
         [&workspace](const QString& path) {
             for (const QString& application : DataSource::spreadsheetApplications())
                 if (workspace.openFileWithApplication(path, application))
                     return;
             workspace.openFileAs(path, QString::fromLatin1(DataSource::kTabSeparatedType));
         }});
}

QBPersonalDataViewer::CopyQuestion CallHistoryViewer::copyQuestion() const
{
    if (recordsTableView()->selectedRowNumbers().isEmpty())
        return {};
    return {CopyQuestion::Kind::SelectedOrDisplayed,
            QStringLiteral("What would you like to copy?"),
            {QStringLiteral("Cancel"), QStringLiteral("Only selected calls"), QStringLiteral("All displayed calls")}};
}

bool CallHistoryViewer::collectForCopy(CopyScope scope)
{
    QList<int> rows = recordsTableView()->selectedRowNumbers();
    if (scope == CopyScope::Selection && rows.isEmpty()) {
        m_collected = dataSource().addToDraggedObjectsFromTableView(Table::Correspondents,
                                                                    nameTableView()->selectedRowNumbers());
    } else {
        if (scope != CopyScope::Selection) {
            rows.clear();
            for (int row = 0; row < recordsTableView()->model()->rowCount(); ++row)
                rows << row;
        }
        m_collected = dataSource().addToDraggedObjectsFromTableView(Table::Calls, rows);
    }
    return !m_collected.isEmpty();
}

void CallHistoryViewer::writeCollectedToFolder(const QString& folder)
{
    exportCollected(m_collected, folder, {});
}

void CallHistoryViewer::exportCollected(const Collected& collected, const QString& folder,
                                        ViewerWidgetServices::Finished finished)
{
    ViewerExportJob::Request request;
    request.folder = folder;
    request.files = DataSource::exportFiles(collected);
    request.loadingText = QString::fromLatin1(DataSource::kLoadingText);
    request.failureTitle = kFailureTitle;
    request.operation = collected.table == Table::Calls
                            ? QStringLiteral("getHistoryToBeSavedAndSave CallHistory TableView")
                            : QStringLiteral("getHistoryToBeSavedAndSave");
    request.translationClass = &PersonalDataTableView::staticMetaObject;
    request.finished = std::move(finished);
    m_services.exports.start(std::move(request));
}
