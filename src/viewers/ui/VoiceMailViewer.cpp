/*
 * Shows callers beside their voicemails and builds on CorrespondentsViewer for the tables and the
 * selection. Opening, dragging and copying each collect a list of voicemails and pass it to
 * exportVoiceMails, which starts the export job on the audio object's worker. For a copy,
 * collectForCopy keeps the list in m_collected until writeCollectedToFolder is called.
 */
#include "VoiceMailViewer.h"

#include "personaldata/loaders/PersonalDataAudio.h"
#include "platform/Workspace.h"
#include "uibase/ui/NamedImages.h"
#include "viewers/ViewerExportJob.h"

namespace {
using VoiceMailSource = QBVoiceMailTableViewDataSource;

std::vector<ViewerColumn<QBVoiceMail>> voiceMailColumns()
{
    // The first column shows only an icon, the same in each row, so it answers the decoration role
    // alone and has no title. The text columns follow it.
    std::vector<ViewerColumn<QBVoiceMail>> columns{
        {VoiceMailSource::Columns::kType,
         QString(),
         [](const QBVoiceMail&, int role) -> QVariant {
             return role == Qt::DecorationRole
                        ? QVariant(NamedImages::image(QString::fromLatin1(VoiceMailSource::kAudioImage)))
                        : QVariant();
         },
         {}}};
    for (ViewerColumn<QBVoiceMail>& column : VoiceMailSource::Columns::textColumns())
        columns.push_back(std::move(column));
    return columns;
}
} // namespace

// The base class is initialized before the members, so it reads services.window before the
// services are moved into m_services.
VoiceMailViewer::VoiceMailViewer(ViewerWidgetServices services, PersonalDataAudio& audio, QWidget* parent)
    : CorrespondentsViewer(QStringLiteral("VoiceMailDandD"), QStringLiteral("Callers"), services.window,
                           voiceMailColumns(), parent),
      m_services(std::move(services)), m_audio(audio)
{
    // A double-click on a caller opens nothing.
    connect(recordsTableView(), &PersonalDataTableView::rowDoubleClicked, this,
            [this] { open(recordsTableView()->selectedRowNumbers()); });
    const auto exportForDrag = [this](Table table) {
        return [this, table](const QList<int>& rows, const QString& folder, ViewerWidgetServices::Finished finished) {
            exportVoiceMails(dataSource().addToDraggedObjectsFromTableView(table, rows), table, folder,
                             ExportFile::WhenExisting::Ask, std::move(finished));
        };
    };
    // Called on the member and not on the parameter, because the drag callback keeps a pointer to
    // the services it was set up with.
    m_services.setDragExport(*nameTableView(), exportForDrag(Table::Correspondents));
    m_services.setDragExport(*recordsTableView(), exportForDrag(Table::VoiceMails));
}

void VoiceMailViewer::openRecords()
{
    open(recordsTableView()->selectedRowNumbers());
}

// Only the voicemail that is played is fetched: the last selected one.
void VoiceMailViewer::open(const QList<int>& rows)
{
    // Collected before the check, so both an empty selection and rows that yield no voicemail end
    // here.
    const VoiceMails selected = dataSource().addToDraggedObjectsFromTableView(Table::VoiceMails, rows);
    if (selected.empty())
        return;
    platform::Workspace& workspace = m_services.workspace;
    // Replace lets the same voicemail be opened again without a question about the file left by
    // the previous time. The callback captures the workspace, not this viewer, as it runs after
    // the export.
    exportVoiceMails({selected.back()}, Table::VoiceMails, m_services.openingFolder(),
                     ExportFile::WhenExisting::Replace, [&workspace](const ExportReport& report) {
                         if (!report.written.isEmpty())
                             workspace.openFile(report.written.first());
                     });
}

QString VoiceMailViewer::textToCopy() const
{
    // Only rows selected in the records table count; a selected caller does not stand in for them.
    return VoiceMailSource::Columns::tableText(
        dataSource().addToDraggedObjectsFromTableView(Table::VoiceMails, recordsTableView()->selectedRowNumbers()));
}

QBPersonalDataViewer::CopyQuestion VoiceMailViewer::copyQuestion() const
{
    // Selected voicemails are copied without asking; the question comes up only when none is
    // selected.
    if (!recordsTableView()->selectedRowNumbers().isEmpty())
        return {};
    return {CopyQuestion::Kind::AllRecords,
            QStringLiteral("No Voicemail selected. Would you like to copy all ?"),
            {QStringLiteral("Yes"), QStringLiteral("Cancel")}};
}

bool VoiceMailViewer::collectForCopy(CopyScope scope)
{
    const auto& selection = dataSource().selection();
    // The two wider scopes ignore the selected rows: one takes the full list, the other just what
    // the table displays at the moment.
    if (scope == CopyScope::AllRecords)
        m_collected = selection.all();
    else if (scope == CopyScope::AllDisplayed)
        m_collected = selection.displayed();
    else
        m_collected = dataSource().addToDraggedObjectsFromTableView(Table::VoiceMails,
                                                                    recordsTableView()->selectedRowNumbers());
    return !m_collected.empty();
}

void VoiceMailViewer::writeCollectedToFolder(const QString& folder)
{
    // Ask, unlike the Replace used for opening: this folder may hold files that are not the
    // program's own.
    exportVoiceMails(m_collected, Table::VoiceMails, folder, ExportFile::WhenExisting::Ask, {});
}

void VoiceMailViewer::exportVoiceMails(const VoiceMails& voiceMails, Table table, const QString& folder,
                                       ExportFile::WhenExisting whenExisting, ViewerWidgetServices::Finished finished)
{
    // Only open() passes Replace, so that value also marks an opening, which plays no sound. A new
    // caller using Replace would be silent as well.
    const bool opening = whenExisting == ExportFile::WhenExisting::Replace;
    ViewerExportJob::Request request;
    request.folder = folder;
    request.files = VoiceMailSource::exportFiles(voiceMails, m_audio, whenExisting);
    request.loadingText = QString::fromLatin1(VoiceMailSource::kLoadingText);
    request.failureTitle = QStringLiteral("There was an Error Copying Voice Mail ");
    // The operation name tells an export from the voicemail table from one that started at the
    // callers.
    request.operation = table == Table::VoiceMails ? QStringLiteral("copyVoiceMailToPath VoiceMailTableView")
                                                   : QStringLiteral("copyVoiceMailToPath");
    request.translationClass = &PersonalDataTableView::staticMetaObject;
    request.severalItems = voiceMails.size() > 1;
    request.playSound = !opening;
    request.finished = std::move(finished);
    PersonalDataAudio& audio = m_audio;
    // Sends the job's work to the audio object's worker. The lambda holds a reference to that
    // object, which must outlive the export.
    request.runOn = [&audio](std::function<void()> run) { audio.runOnWorker(std::move(run)); };
    m_services.exports.start(std::move(request));
}
