/*
 * Serves two tables from one selection: the calls on display and the correspondents they are
 * grouped by. Selected rows become a collected value in which just the list of the chosen table is
 * filled, along with the loaded totals. The file name and text are derived from that value without
 * going back to the selection. This lets the text be built later, when the export file's function
 * runs.
 */
#include "QBCallHistoryTableViewDataSource.h"

#include <algorithm>
#include <set>

namespace {
QBCallHistoryTableViewDataSource::Selection::Kind callsKind()
{
    return {[](const QBCallHistoryContact& correspondent) -> const QBCallHistoryTableViewDataSource::Calls& {
                // The return type is written out because a lambda would otherwise return the list
                // by value and copy the calls.
                return correspondent.theCallsArray();
            },
            [](const QBCallHistoryContact& correspondent) { return correspondent.fromContact(); },
            &QBCallHistoryTableViewDataSource::Columns::matches};
}

// Calls without a record are skipped. Lines are joined just as getTextLine gives them, with
// nothing added in between.
void appendLines(QString& text, const QBCallHistoryTableViewDataSource::Calls& calls)
{
    for (const auto& call : calls) {
        const std::shared_ptr<const iOSCall>& record = call->theCallHistoryObject();
        if (!record)
            continue;
        const std::string line = record->getTextLine("\t");
        text += QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
}
} // namespace

QBCallHistoryTableViewDataSource::QBCallHistoryTableViewDataSource() : m_selection(callsKind()) {}

const QStringList& QBCallHistoryTableViewDataSource::spreadsheetApplications()
{
    static const QStringList applications = {QStringLiteral("libreoffice-calc.desktop"),
                                             QStringLiteral("org.gnome.Gnumeric.desktop")};
    return applications;
}

QBCallHistoryTableViewDataSource::Collected
QBCallHistoryTableViewDataSource::addToDraggedObjectsFromTableView(Table table, QList<int> rows) const
{
    Collected collected;
    collected.table = table;
    // The totals come from the whole load, not from the displayed calls, so the file name can tell
    // a full export from a partial one.
    collected.allCalls = m_selection.all().size();
    collected.allCorrespondents = m_selection.groups().size();
    // Rows may arrive in the order they were selected. Sorting the local copy puts the records,
    // and thus the exported text, in table order; it also decides which name comes first in the
    // file name.
    std::sort(rows.begin(), rows.end());
    if (table == Table::Calls) {
        const Calls& displayed = m_selection.displayed();
        for (const int row : rows)
            if (row >= 0 && row < static_cast<int>(displayed.size()))
                collected.calls.push_back(displayed[row]);
        return collected;
    }
    const Correspondents& groups = m_selection.groups();
    if (rows.isEmpty())
        return collected;
    // Row 0 is "All" and wins over other selected rows. With 3 correspondents, the rows 1, 2 and 3
    // also take the whole list, in its own order.
    if (rows.contains(0) || static_cast<std::size_t>(rows.size()) == groups.size()) {
        collected.correspondents = groups;
        return collected;
    }
    // "All" shifts the correspondents down by one: row 2 is groups[1], and the last valid row
    // equals the number of groups.
    for (const int row : rows)
        if (row >= 1 && row <= static_cast<int>(groups.size()))
            collected.correspondents.push_back(groups[row - 1]);
    return collected;
}

QString QBCallHistoryTableViewDataSource::imageForStatus(int status)
{
    switch (status) {
    case 1: return QStringLiteral("call_incoming_ok");
    case 2: return QStringLiteral("call_incoming_missed");
    case 3: return QStringLiteral("call_outgoing_ok");
    case 4: return QStringLiteral("call_outgoing_missed");
    default: return QString();
    }
}

QByteArray QBCallHistoryTableViewDataSource::getTextToBeSaved(const Collected& collected)
{
    QString text;
    appendLines(text, collected.calls);
    // A collection from the calls table has no correspondents and one from the other table has no
    // calls, so one of these two steps adds nothing.
    for (const auto& correspondent : collected.correspondents)
        appendLines(text, correspondent->theCallsArray());
    return text.toUtf8();
}

QString QBCallHistoryTableViewDataSource::getHistorySaveName(const Collected& collected)
{
    const QString extension = QStringLiteral(".txt");
    if (collected.table == Table::Correspondents) {
        const Correspondents& correspondents = collected.correspondents;
        if (correspondents.empty())
            return QString();
        // Here one correspondent is tested before the full list, so a load with Bob alone gives
        // his name. With one call it is "Call - Bob.txt", with three "Calls - Bob.txt".
        if (correspondents.size() == 1)
            return (correspondents.front()->theCallsArray().size() < 2 ? QStringLiteral("Call - ")
                                                                       : QStringLiteral("Calls - ")) +
                   correspondents.front()->fromContact() + extension;
        if (correspondents.size() == collected.allCorrespondents)
            return QStringLiteral("All Calls") + extension;
        return QStringLiteral("Calls - ") + correspondents.front()->fromContact() + QStringLiteral(" and others") +
               extension;
    }
    const Calls& calls = collected.calls;
    if (calls.empty())
        return QString();
    // Here the full list is tested before the single call, so the only call of a load gives "All
    // Calls.txt".
    if (calls.size() == collected.allCalls)
        return QStringLiteral("All Calls") + extension;
    const QString name = calls.front()->contactName();
    if (calls.size() == 1)
        return QStringLiteral("Call - ") + name + extension;
    // The set counts distinct names: three calls with Bob give "Calls - Bob.txt", while calls with
    // Bob and then Ann give "Calls - Bob and others.txt".
    std::set<QString> names;
    for (const auto& call : calls)
        names.insert(call->contactName());
    return QStringLiteral("Calls - ") + name + (names.size() > 1 ? QStringLiteral(" and others") : QString()) +
           extension;
}

std::vector<ExportFile> QBCallHistoryTableViewDataSource::exportFiles(const Collected& collected)
{
    if (collected.isEmpty())
        return {};
    // The function keeps a copy of the collection, so the text does not depend on what the tables
    // show by the time it is written.
    return {{getHistorySaveName(collected), [collected] { return getTextToBeSaved(collected); }, QString(),
             ExportFile::WhenExisting::Ask}};
}
