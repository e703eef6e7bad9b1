/*
 * Supplies the notes list with searching and sorting through a record selection, and turns single
 * notes into a text file or a page for display. Both outputs start from the note's HTML record:
 * the text drops the markup, while the page keeps it and places it in a template. An export lists
 * one file per note and leaves the conversion to the file's function.
 */
#include "QBNotesTableViewDataSource.h"

#include "HTMLText.h"
#include "RecordDateText.h"

namespace {
QBNotesTableViewDataSource::Selection::Kind notesKind()
{
    // A note matches if either its name or its content holds the search text; the content is not
    // looked at once the name matches. Notes have no correspondents, hence the two empty
    // functions.
    return {{}, {}, [](const QBNotes& note, const QString& folded) {
                return SearchText::contains(note.noteName(), folded) ||
                       SearchText::contains(note.noteContent(), folded);
            }};
}
} // namespace

QBNotesTableViewDataSource::QBNotesTableViewDataSource() : m_selection(notesKind()) {}

void QBNotesTableViewDataSource::setRecords(Notes notesArray)
{
    m_selection.setRecords(std::move(notesArray), {});
}

QBNotesTableViewDataSource::Notes
QBNotesTableViewDataSource::addToDraggedObjectsFromTableView(const QList<int>& rows) const
{
    return m_selection.displayedAt(rows);
}

void QBNotesTableViewDataSource::sortBy(Column column, Qt::SortOrder order)
{
    const bool ascending = order == Qt::AscendingOrder;
    if (column == Column::Title)
        m_selection.sortRecords([ascending](const QBNotes& a, const QBNotes& b) {
            const int compared = QString::localeAwareCompare(a.noteName().toCaseFolded(), b.noteName().toCaseFolded());
            return ascending ? compared < 0 : compared > 0;
        });
    else
        m_selection.sortRecords([ascending](const QBNotes& a, const QBNotes& b) {
            // Descending order swaps the operands instead of negating the result, so equal dates
            // count as neither before nor after each other.
            return ascending ? a.modificationDate() < b.modificationDate()
                             : b.modificationDate() < a.modificationDate();
        });
}

QString QBNotesTableViewDataSource::modificationText(const QBNotes& note)
{
    return RecordDateText::text(note.modificationDate(), true);
}

QString QBNotesTableViewDataSource::getSaveNoteName(const QBNotes& note)
{
    QString title = note.noteName();
    // Quotes would clash with those put around the title, and a slash would be read as a folder
    // separator. The title "a/b: c" becomes "a b  c", keeping its length.
    for (const QChar c : {QLatin1Char('"'), QLatin1Char('/'), QLatin1Char(':')})
        title.replace(c, QLatin1Char(' '));
    if (title.size() > kMaxTitleLength) {
        // Never half a character.
        qsizetype cut = kMaxTitleLength;
        // A character outside the basic plane takes two units. If the last unit kept is the first
        // half of such a pair, the cut moves back by one and drops the character whole.
        if (title.at(cut - 1).isHighSurrogate())
            --cut;
        // The dots come on top of the limit, so a shortened title can be three units longer than
        // kMaxTitleLength.
        title = title.left(cut) + QStringLiteral("...");
    }
    return QStringLiteral("Note \"") + title + QStringLiteral("\".txt");
}

std::optional<QByteArray> QBNotesTableViewDataSource::noteText(const QBNotes& note)
{
    const auto& record = note.theNoteObject();
    if (!record)
        return std::nullopt;
    const std::string html = record->getText();
    // A missing record and empty HTML both give no text. HTML that converts to an empty text still
    // gives a value, though an empty one.
    if (html.empty())
        return std::nullopt;
    return HTMLText::toPlainText(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()))).toUtf8();
}

std::optional<QString> QBNotesTableViewDataSource::notePage(const QBNotes& note, const QString& templateFolder)
{
    const auto& record = note.theNoteObject();
    if (!record)
        return std::nullopt;
    // Only the note's own HTML: the template's head is the page's.
    iOSNote shown = *record;
    // The record is copied first, so the change is made for display and the stored note keeps its
    // HTML.
    shown.content = HTMLText::withoutHidingTags(QString::fromStdString(record->content)).toStdString();
    const std::optional<std::string> page = shown.getHTMLPage(templateFolder.toStdString());
    // Without a page from the template there is nothing to show, and the caller gets none instead
    // of an empty page.
    if (!page)
        return std::nullopt;
    return QString::fromUtf8(page->data(), static_cast<qsizetype>(page->size()));
}

std::vector<ExportFile> QBNotesTableViewDataSource::exportFiles(const Notes& notes,
                                                                ExportFile::WhenExisting whenExisting)
{
    std::vector<ExportFile> files;
    // Each function captures its own copy of `note`, not the loop's reference, so it can still
    // reach its note after the loop and the list are gone.
    for (const auto& note : notes)
        files.push_back({getSaveNoteName(*note), [note] { return noteText(*note); }, QString(), whenExisting});
    return files;
}
