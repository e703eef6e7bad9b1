#pragma once

#include "CallRecordColumns.h"
#include "FolderExport.h"
#include "RecordSelection.h"

#include "personaldata/objects/QBCallHistoryContact.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The call history viewer apart from its widgets: the correspondents ("All"
// and one row per correspondent), the displayed calls of the chosen one with
// the search and the sort, what a copy, a drag or an opening collects from
// either table, and the exported tab-separated text with its file name.
// Main thread; what it collects is a value that a worker may keep.
class QBCallHistoryTableViewDataSource {
public:
    using Selection = RecordSelection<QBCallHistory, QBCallHistoryContact>;
    using Columns = CallRecordColumns<QBCallHistory>;
    using Calls = Selection::Records;
    using Correspondents = Selection::Groups;

    enum class Table { Calls, Correspondents };

    // The records behind some rows of one table.
    struct Collected {
        Table table = Table::Calls;
        // Calls table: the calls. Correspondents table: the correspondents,
        // whose calls are exported one correspondent after the other.
        Calls calls;
        Correspondents correspondents;
        // How many calls and correspondents were loaded in all.
        std::size_t allCalls = 0;
        std::size_t allCorrespondents = 0;

        bool isEmpty() const { return calls.empty() && correspondents.empty(); }
    };

    static constexpr const char* kLoadingText = "Copying Call History, please wait...";
    // The spreadsheets that open the tab-separated text, in order of
    // preference, and the kind of file whose default application comes last.
    static const QStringList& spreadsheetApplications();
    static constexpr const char* kTabSeparatedType = "text/tab-separated-values";

    QBCallHistoryTableViewDataSource();

    Selection& selection() { return m_selection; }
    const Selection& selection() const { return m_selection; }

    // Calls table: the displayed call of each row, in row order (rows outside
    // the list are left out). Correspondents table: every correspondent when
    // the rows hold "All" or are as many as the correspondents, else the
    // correspondent of each row; no rows collect nothing.
    Collected addToDraggedObjectsFromTableView(Table table, QList<int> rows) const;

    // The image of a call's kind; none for an unknown kind.
    static QString imageForStatus(int status);

    // One line per call: direction, date, duration, number and name, tab-separated.
    static QByteArray getTextToBeSaved(const Collected& collected);
    // "All Calls.txt", "Call - Bob.txt", "Calls - Bob and others.txt", ...
    static QString getHistorySaveName(const Collected& collected);
    // The one text file; none for an empty collection.
    static std::vector<ExportFile> exportFiles(const Collected& collected);

private:
    Selection m_selection;
};
