/*
 * Shows the notes in a three-column list with the chosen note's page beside it. Rows are positions
 * in the data source's displayed list, which searching and sorting change, so a row number is good
 * only until the next change. New records go through the base class's reload(), which swaps the
 * rows, restores the selection and then calls chosenRecordsChanged() to refresh the page.
 * Exporting and copying text both turn row numbers into notes through the same data source call.
 */
#include "NotesViewer.h"

#include "NoteView.h"

#include "uibase/ui/NamedImages.h"

#include <QHeaderView>

namespace {
// The values are column positions and have to match the order of the column list passed to the
// base constructor.
enum NoteColumn { ImageColumn, TitleColumn, ModificationColumn };
} // namespace

// The column functions are handed to the base while m_dataSource does not exist yet. They may be
// stored then, but not called until the members are constructed.
NotesViewer::NotesViewer(Services services, QString pageFolder, QWidget* parent)
    : OneListViewer(std::move(services), QStringLiteral("NotesDandD"),
                    {{QStringLiteral("IMAGECOLUMN"), QString(),
                      [](int, int role) -> QVariant {
                          return role == Qt::DecorationRole ? QVariant(NamedImages::image(QStringLiteral("NotesIcon")))
                                                            : QVariant();
                      }},
                     {QStringLiteral("TITLE"), QStringLiteral("Title"),
                      [this](int row, int role) -> QVariant {
                          return role == Qt::DisplayRole
                                     ? QVariant(m_dataSource.selection().displayed().at(row)->noteName())
                                     : QVariant();
                      }},
                     {QStringLiteral("MODIFICATION"), QStringLiteral("Modified"),
                      [this](int row, int role) -> QVariant {
                          return role == Qt::DisplayRole ? QVariant(QBNotesTableViewDataSource::modificationText(
                                                               *m_dataSource.selection().displayed().at(row)))
                                                         : QVariant();
                      }}},
                    parent),
      m_pageFolder(std::move(pageFolder)), m_noteView(new NoteView)
{
    // From here on the base counts, finds and searches records through references into
    // m_dataSource; before this call those functions are empty.
    setSelection(m_dataSource.selection());
    tableView()->horizontalHeader()->resizeSection(ImageColumn, 28);
    tableView()->horizontalHeader()->resizeSection(TitleColumn, 160);
    setDetailView(m_noteView);
}

void NotesViewer::setRecords(QBNotesTableViewDataSource::Notes notesArray)
{
    // Chosen notes are recognised by address, so they stay chosen only if the new list holds the
    // same note objects.
    reload([&] { m_dataSource.setRecords(std::move(notesArray)); });
}

bool NotesViewer::sortBy(int column, Qt::SortOrder order)
{
    if (column == TitleColumn)
        m_dataSource.sortBy(QBNotesTableViewDataSource::Column::Title, order);
    else if (column == ModificationColumn)
        m_dataSource.sortBy(QBNotesTableViewDataSource::Column::Modification, order);
    else
        return false;
    return true;
}

ViewerExportJob::Request NotesViewer::exportRequest(const QList<int>& rows, ExportFile::WhenExisting whenExisting) const
{
    ViewerExportJob::Request request;
    request.files = QBNotesTableViewDataSource::exportFiles(m_dataSource.addToDraggedObjectsFromTableView(rows),
                                                            whenExisting);
    request.loadingText = QString::fromLatin1(QBNotesTableViewDataSource::kLoadingText);
    request.failureTitle = QStringLiteral("Copying Notes Error");
    request.operation = QStringLiteral("getTextToBeSavedAndSave");
    request.translationClass = &PersonalDataTableView::staticMetaObject;
    // Counts the files to write, not the rows asked for. The folder is left unset for the caller
    // to fill in.
    request.severalItems = request.files.size() > 1;
    return request;
}

QBPersonalDataViewer::CopyQuestion NotesViewer::copyQuestion() const
{
    // An empty question means the copy can go ahead without asking.
    if (!tableView()->selectedRowNumbers().isEmpty())
        return {};
    return {CopyQuestion::Kind::NothingSelected,
            QStringLiteral("You haven't selected a note to copy, please make a selection first"),
            {QStringLiteral("OK")}};
}

void NotesViewer::chosenRecordsChanged()
{
    if (tableView()->model()->rowCount() == 0) {
        m_noteView->clear();
        return;
    }
    // Without a chosen note the view keeps the one it shows.
    const QList<int> rows = tableView()->selectedRowNumbers();
    const auto& displayed = m_dataSource.selection().displayed();
    // Row numbers are ascending, so checking the last one covers them all: with 5 notes displayed,
    // chosen rows 2 and 5 stop here because 5 is out of range. With several notes chosen, the
    // lowest in the list is the one shown.
    if (rows.isEmpty() || rows.last() >= static_cast<int>(displayed.size()))
        return;
    // A note without a page shows nothing rather than the note before it.
    const std::optional<QString> page = QBNotesTableViewDataSource::notePage(*displayed[rows.last()], m_pageFolder);
    if (page)
        m_noteView->setHtml(*page);
    else
        m_noteView->clear();
}

QString NotesViewer::textToCopy() const
{
    QStringList texts;
    // Notes that yield no text are skipped. If none is left the result is empty, and copy() then
    // leaves the clipboard as it was.
    for (const auto& note : m_dataSource.addToDraggedObjectsFromTableView(tableView()->selectedRowNumbers()))
        if (const std::optional<QByteArray> text = QBNotesTableViewDataSource::noteText(*note))
            texts << QString::fromUtf8(*text);
    return texts.join(QStringLiteral("\n\n"));
}
