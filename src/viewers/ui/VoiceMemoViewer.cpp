#include "VoiceMemoViewer.h"

#include "personaldata/loaders/PersonalDataAudio.h"
#include "uibase/ui/NamedImages.h"

#include <QHeaderView>

namespace {
enum MemoColumn { DurationColumn, TypeColumn, DateColumn, LabelColumn };
} // namespace

VoiceMemoViewer::VoiceMemoViewer(Services services, PersonalDataAudio& audio, QWidget* parent)
    : OneListViewer(std::move(services), QStringLiteral("VoiceMemoDandD"),
                    {{QStringLiteral("DURATIONCOLUMN"), QStringLiteral("Duration"),
                      [this](int row, int role) -> QVariant {
                          return role == Qt::DisplayRole
                                     ? QVariant(m_dataSource.selection().displayed().at(row)->theDurationText())
                                     : QVariant();
                      }},
                     {QStringLiteral("TYPECOLUMN"), QString(),
                      [](int, int role) -> QVariant {
                          return role == Qt::DecorationRole ? QVariant(NamedImages::image(QStringLiteral("audio_icon")))
                                                            : QVariant();
                      }},
                     {QStringLiteral("DATECOLUMN"), QStringLiteral("Date"),
                      [this](int row, int role) -> QVariant {
                          return role == Qt::DisplayRole ? QVariant(QBVoiceMemoTableViewDataSource::dateText(
                                                               *m_dataSource.selection().displayed().at(row)))
                                                         : QVariant();
                      }},
                     {QStringLiteral("LABELCOLUMN"), QStringLiteral("Label"),
                      [this](int row, int role) -> QVariant {
                          return role == Qt::DisplayRole
                                     ? QVariant(m_dataSource.selection().displayed().at(row)->theLabel())
                                     : QVariant();
                      }}},
                    parent),
      m_audio(audio)
{
    setSelection(m_dataSource.selection());
    QHeaderView* header = tableView()->horizontalHeader();
    header->resizeSection(DurationColumn, 90);
    header->resizeSection(TypeColumn, 28);
    header->resizeSection(DateColumn, 180);
}

void VoiceMemoViewer::setRecords(QBVoiceMemoTableViewDataSource::Memos allVoiceMemos)
{
    reload([&] { m_dataSource.setRecords(std::move(allVoiceMemos)); });
}

bool VoiceMemoViewer::sortBy(int column, Qt::SortOrder order)
{
    using Sort = QBVoiceMemoTableViewDataSource::Column;
    switch (column) {
    case DurationColumn: m_dataSource.sortBy(Sort::Duration, order); return true;
    case DateColumn: m_dataSource.sortBy(Sort::Date, order); return true;
    case LabelColumn: m_dataSource.sortBy(Sort::Label, order); return true;
    default: return false;
    }
}

QBPersonalDataViewer::CopyQuestion VoiceMemoViewer::copyQuestion() const
{
    if (!tableView()->selectedRowNumbers().isEmpty())
        return {};
    return {CopyQuestion::Kind::AllRecords,
            QStringLiteral("No voice memo selected. Would you like to copy all ?"),
            {QStringLiteral("Yes"), QStringLiteral("Cancel")}};
}

bool VoiceMemoViewer::collectForCopy(CopyScope scope)
{
    if (scope != CopyScope::AllRecords)
        return OneListViewer::collectForCopy(scope);
    // Every memo of the device, whatever the list shows.
    ViewerExportJob::Request request = requestFor(m_dataSource.selection().all(), ExportFile::WhenExisting::Ask);
    const bool any = !request.files.empty();
    setCollected(std::move(request));
    return any;
}

ViewerExportJob::Request VoiceMemoViewer::exportRequest(const QList<int>& rows,
                                                        ExportFile::WhenExisting whenExisting) const
{
    return requestFor(m_dataSource.addToDraggedObjectsFromTableView(rows), whenExisting);
}

ViewerExportJob::Request VoiceMemoViewer::requestFor(const QBVoiceMemoTableViewDataSource::Memos& memos,
                                                     ExportFile::WhenExisting whenExisting) const
{
    ViewerExportJob::Request request;
    request.files = QBVoiceMemoTableViewDataSource::exportFiles(memos, m_audio, whenExisting);
    request.loadingText = QString::fromLatin1(QBVoiceMemoTableViewDataSource::kLoadingText);
    request.failureTitle = QStringLiteral("There was an Error Copying Voice Memo ");
    request.operation = QStringLiteral("copyVoiceMemoToPath");
    request.translationClass = &PersonalDataTableView::staticMetaObject;
    request.severalItems = request.files.size() > 1;
    PersonalDataAudio& audio = m_audio;
    request.runOn = [&audio](std::function<void()> work) { audio.runOnWorker(std::move(work)); };
    return request;
}

void VoiceMemoViewer::openRows(const QList<int>& rows)
{
    if (!rows.isEmpty())
        OneListViewer::openRows({rows.first()});
}

QString VoiceMemoViewer::textToCopy() const
{
    // The rows as the list shows them.
    QStringList lines;
    for (const auto& memo : m_dataSource.addToDraggedObjectsFromTableView(tableView()->selectedRowNumbers()))
        lines << QStringList(
                     {memo->theDurationText(), QBVoiceMemoTableViewDataSource::dateText(*memo), memo->theLabel()})
                     .join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n'));
}
