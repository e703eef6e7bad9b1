#pragma once

#include "FolderExport.h"
#include "RecordSelection.h"

#include "personaldata/objects/QBNotes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The notes viewer apart from its widgets: the displayed notes with the search
// and the sort, what a copy, a drag or an opening collects, each note's file
// name, its plain text and its page. Main thread, apart from the static texts.
class QBNotesTableViewDataSource {
public:
    using Selection = RecordSelection<QBNotes, NoCorrespondents>;
    using Notes = Selection::Records;

    enum class Column { Title, Modification };

    static constexpr const char* kLoadingText = "Coyping Notes please wait...";
    // Longer titles are cut to this many characters in file names.
    static constexpr int kMaxTitleLength = 20;

    QBNotesTableViewDataSource();

    Selection& selection() { return m_selection; }
    const Selection& selection() const { return m_selection; }

    // A load's notes, in the loader's order.
    void setRecords(Notes notesArray);
    // The displayed notes of these rows, in row order.
    Notes addToDraggedObjectsFromTableView(const QList<int>& rows) const;
    void sortBy(Column column, Qt::SortOrder order);

    // The list's date of a note, with the time.
    static QString modificationText(const QBNotes& note);
    // `Note "<title>".txt`, the title without double quotes, "/" and ":",
    // and cut after kMaxTitleLength characters with "...".
    static QString getSaveNoteName(const QBNotes& note);
    // The note's date and content as plain text; none for a note without content.
    static std::optional<QByteArray> noteText(const QBNotes& note);
    // The note view's page made from the template in `templateFolder`; none
    // without content or template.
    static std::optional<QString> notePage(const QBNotes& note, const QString& templateFolder);
    // One text file per note.
    static std::vector<ExportFile> exportFiles(const Notes& notes, ExportFile::WhenExisting whenExisting);

private:
    Selection m_selection;
};
