/*
 * Checks how call history is listed, searched, named and written, first on the data source alone
 * and then through the viewer's two tables. Both fixtures start from the same four fixed calls, so
 * row numbers, file names and expected lines depend on that list and its order. Logic tests pick
 * rows, collect them and look at the name or text made from the collection. Viewer tests load the
 * calls, then select, sort and click, and read the outcome from the tables, the workspace, the
 * window and the files. After opening or copying, finish() has to run before the results are
 * looked at.
 */
#include "viewers/ui/CallHistoryViewer.h"
#include "viewers/QBCallHistoryTableViewDataSource.h"

#include "ViewerWidgetFixture.h"

#include "personaldata/RecordFunctions.h"
#include "personaldata/loaders/RecordObjectsBuilder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>

#include <cstdlib>

namespace {

using CallSource = QBCallHistoryTableViewDataSource;
using CallTable = CallSource::Table;

// Calls as the loader hands them over: newest first, correspondents by name.
PersonalDataCollections calls()
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Expected texts contain dates, so zone and locale are fixed before any date is formatted.
    // With UTC and the C locale, 1345989780 reads 08/26/12 14:03:00 whatever the machine is set
    // to.
    setFormattedDateLocale("C");
    struct Call {
        const char* name;
        const char* address;
        std::int64_t date; // 0: undated
        int status;
        int duration;
        const char* clock;
    };
    // Dated calls are listed oldest first, yet the tests see them in the calls table as rows 2, 1
    // and 0, with Carl's at 3. A call added here shifts the row numbers and counts used below.
    const Call rows[] = {
        {"Ann", "+1 555 0101", 1345989780, 1, 65, "00:01:05"}, // 08/26/12 14:03:00
        {"Bob", "+44 20 7946 0000", 1345989840, 3, 600, "00:10:00"},
        {"Ann", "+1 555 0101", 1345989900, 2, 0, "00:00:00"},
        {"Carl", "0612345678", 0, 4, 0, "00:00:00"},
    };
    iOSDBParser::Records<iOSCall> records;
    std::int64_t id = 0;
    for (const Call& row : rows) {
        auto call = std::make_shared<iOSCall>();
        call->id = ++id;
        call->contactName = row.name;
        call->address = row.address;
        call->date = row.date;
        call->status = row.status;
        // Statuses 1 and 2 are incoming, 3 and 4 outgoing, in step with the images expected for
        // them; Bob's 3 is why his line starts with Outgoing.
        call->isIncoming = row.status <= 2;
        call->duration = row.duration;
        call->durationClock = row.clock;
        records.push_back(call);
    }
    PersonalDataCollections data;
    RecordObjectsBuilder::buildCalls(records, data);
    return data;
}

// Runs the data source without a widget. Each test begins with every call displayed, as no
// correspondent has been chosen and no search made.
class CallHistoryLogic : public ::testing::Test {
protected:
    CallHistoryLogic() { source.selection().setRecords(data.allCallHistory, data.allCallHistoryContacts); }

    // Collects the rows first and names the collection afterwards, so each case covers the
    // handling of row numbers as well as the wording of the name.
    QString name(CallTable table, const QList<int>& rows) const
    {
        return CallSource::getHistorySaveName(source.addToDraggedObjectsFromTableView(table, rows));
    }

    // Declared before source, so it is built first and destroyed last.
    PersonalDataCollections data = calls();
    CallSource source;
};

TEST_F(CallHistoryLogic, FileNamesFollowWhatWasCollected)
{
    // Displayed: Carl (undated) last; newest first: Ann 14:05, Bob 14:04, Ann 14:03, Carl.
    struct Case {
        CallTable table;
        QList<int> rows;
        QString name;
    } cases[] = {
        {CallTable::Calls, {0, 1, 2, 3}, "All Calls.txt"},
        {CallTable::Calls, {1}, "Call - Bob.txt"},
        {CallTable::Calls, {0, 2}, "Calls - Ann.txt"},
        {CallTable::Calls, {2, 1}, "Calls - Bob and others.txt"},
        // Correspondents: All, Ann, Bob, Carl.
        {CallTable::Correspondents, {0, 2}, "All Calls.txt"},
        {CallTable::Correspondents, {1, 2, 3}, "All Calls.txt"},
        {CallTable::Correspondents, {3}, "Call - Carl.txt"},
        {CallTable::Correspondents, {1}, "Calls - Ann.txt"},
        {CallTable::Correspondents, {2, 1}, "Calls - Ann and others.txt"},
    };
    // Rows count in displayed order, not in the order given: calls 2 and 1 are named after Bob,
    // who is at row 1. Carl's single call gives "Call", Ann's two give "Calls". The All row, or
    // all three correspondents together, gives "All Calls".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(name(c.table, c.rows), c.name);
    }
    // Nothing chosen among the correspondents writes nothing.
    EXPECT_TRUE(
        CallSource::exportFiles(source.addToDraggedObjectsFromTableView(CallTable::Correspondents, {})).empty());

    // After a search narrows "All", every displayed call is named after the first one's contact.
    source.selection().search("555");
    // Only Ann's number contains 555, so these two rows fill the table. The name is still hers,
    // because the calls of Bob and Carl are left out.
    EXPECT_EQ(name(CallTable::Calls, {0, 1}), "Calls - Ann.txt");
}

TEST_F(CallHistoryLogic, TheTextHasOneTabSeparatedLinePerCallAndNoHeader)
{
    const QByteArray all = CallSource::getTextToBeSaved(
        source.addToDraggedObjectsFromTableView(CallTable::Calls, {1, 3}));
    // Carl's missing date leaves an empty field between two tabs, so the later fields keep their
    // places in the line.
    EXPECT_EQ(all, "Outgoing\t08/26/12 14:04:00\t00:10:00\t+44 20 7946 0000\tBob\n"
                   "Outgoing\t\t00:00:00\t0612345678\tCarl\n");
    // Correspondents: each one's calls in its own order, correspondent after correspondent.
    const QByteArray groups = CallSource::getTextToBeSaved(
        source.addToDraggedObjectsFromTableView(CallTable::Correspondents, {3, 1}));
    // Ann's two calls and Carl's one.
    EXPECT_EQ(groups.count('\n'), 3);
    // Ann comes before Carl although her row was given second. Her group begins with the 14:03
    // call, while the calls table shows her 14:05 call first.
    EXPECT_TRUE(groups.startsWith("Incoming\t08/26/12 14:03:00")) << groups.toStdString();
    EXPECT_TRUE(groups.endsWith("\tCarl\n"));
}

TEST_F(CallHistoryLogic, ColumnsShowTheKindImageAndAnUndatedCallWithoutDate)
{
    // The values just outside 1 to 4 are included: they have no image and give an empty name.
    const std::pair<int, QString> images[] = {{1, "call_incoming_ok"},
                                              {2, "call_incoming_missed"},
                                              {3, "call_outgoing_ok"},
                                              {4, "call_outgoing_missed"},
                                              {0, ""},
                                              {5, ""}};
    for (const auto& [status, image] : images)
        EXPECT_EQ(CallSource::imageForStatus(status), image) << status;
    const auto& displayed = source.selection().displayed();
    EXPECT_EQ(CallSource::Columns::text(*displayed[1], CallSource::Columns::kDate), "08/26/12 14:04:00");
    // The table puts words where the saved text leaves the date empty.
    EXPECT_EQ(CallSource::Columns::text(*displayed[3], CallSource::Columns::kDate), "No Date");
}

TEST_F(CallHistoryLogic, SearchFiltersByNameOrNumberWithinTheChosenCorrespondent)
{
    auto& selection = source.selection();
    selection.search("7946");
    ASSERT_EQ(selection.displayed().size(), 1u);
    EXPECT_EQ(selection.displayed()[0]->contactName(), "Bob");
    selection.selectCorrespondentRow(1); // Ann
    // Bob's name would match, but his call is outside the chosen correspondent, so nothing is
    // left.
    selection.search("bo");
    EXPECT_TRUE(selection.displayed().empty());
    // A single letter does not filter: Ann's name and number have no b, and still both her calls
    // are displayed.
    selection.search("b");
    EXPECT_EQ(selection.displayed().size(), 2u);
}

class CallHistoryViewerTest : public ::testing::Test, protected ViewerWidgetFixture {
protected:
    CallHistoryViewerTest()
    {
        viewers.setCallHistoryViewer(&viewer);
        viewer.resize(900, 500);
    }
    // Runs while viewer and data still exist, since members are destroyed only after this body;
    // anything finish() completes may still use them.
    ~CallHistoryViewerTest() override { finish(); }

    // Column 2 of the calls table holds the contact names, which makes the displayed rows easy to
    // compare.
    QStringList contacts() const { return column(*viewer.callsTableView(), 2); }

    PersonalDataCollections data = calls();
    // Built after data and after the fixture base that supplies widgetServices(), and destroyed
    // before both.
    CallHistoryViewer viewer{widgetServices()};
};

TEST_F(CallHistoryViewerTest, CorrespondentsChooseTheCallsAndSortsKeepTheChoice)
{
    EXPECT_TRUE(contacts().isEmpty());
    load(QBView::CallHistory, data);
    EXPECT_EQ(column(*viewer.nameTableView(), 0), QStringList({"All", "Ann", "Bob", "Carl"}));
    EXPECT_EQ(contacts(), QStringList({"Ann", "Bob", "Ann", "Carl"}));
    EXPECT_FALSE(viewer.callsTableView()->model()->index(0, 0).data(Qt::DecorationRole).isNull());

    search(viewer, "bob");
    EXPECT_EQ(contacts(), QStringList({"Bob"}));
    viewer.nameTableView()->selectRow(1);
    // Choosing a correspondent clears the search; otherwise "bob" would hide both of Ann's calls.
    EXPECT_EQ(window.searchText, "");
    EXPECT_EQ(contacts(), QStringList({"Ann", "Ann"}));

    // Sorting the correspondents keeps Ann chosen, at her new row.
    viewer.nameTableView()->horizontalHeader()->sectionClicked(0);
    // The first click sorts ascending, which is the order already shown; the second one reverses
    // it. All stays at the top both times.
    EXPECT_EQ(column(*viewer.nameTableView(), 0), QStringList({"All", "Ann", "Bob", "Carl"}));
    viewer.nameTableView()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(column(*viewer.nameTableView(), 0), QStringList({"All", "Carl", "Bob", "Ann"}));
    // Ann has moved from row 1 to row 3 and the selection went with her, so the calls shown below
    // are unchanged.
    EXPECT_EQ(viewer.nameTableView()->selectedRowNumbers(), QList<int>({3}));
    EXPECT_EQ(contacts(), QStringList({"Ann", "Ann"}));

    // Calls by duration, then the other way.
    viewer.nameTableView()->selectRow(0);
    viewer.callsTableView()->horizontalHeader()->sectionClicked(3);
    // The durations are 0, 0, 65 and 600. Ann's 14:05 call and Carl's tie at 0 and keep the order
    // they had by date.
    EXPECT_EQ(column(*viewer.callsTableView(), 4),
              QStringList({"+1 555 0101", "0612345678", "+1 555 0101", "+44 20 7946 0000"}));
    viewer.callsTableView()->horizontalHeader()->sectionClicked(3);
    EXPECT_EQ(column(*viewer.callsTableView(), 2).first(), "Bob");

    viewers.detachDataSources();
    // Once the sources are detached the table is empty again, as it was before loading.
    EXPECT_TRUE(contacts().isEmpty());
}

TEST_F(CallHistoryViewerTest, OpenTriesTheSpreadsheetsInTurnThenTheTabSeparatedDefault)
{
    load(QBView::CallHistory, data);
    viewer.callsTableView()->selectRow(1);
    // Only the second choice is installed, so the first must be tried and fail before this one
    // opens the file.
    workspace.installed = {"org.gnome.Gnumeric.desktop"};
    viewer.openRecords();
    finish();
    EXPECT_EQ(workspace.applicationsTried, QStringList({"libreoffice-calc.desktop", "org.gnome.Gnumeric.desktop"}));
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_TRUE(workspace.opened[0].endsWith("/Call - Bob.txt"));
    QFile text(workspace.opened[0]);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), "Outgoing\t08/26/12 14:04:00\t00:10:00\t+44 20 7946 0000\tBob\n");
    // Edit > Copy takes the same text.
    viewer.copy();
    // The clipboard text equals the file byte for byte, with the final line break.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Outgoing\t08/26/12 14:04:00\t00:10:00\t+44 20 7946 0000\tBob\n");

    // No spreadsheet: the default application for tab-separated text, and a new file beside the first.
    workspace.installed.clear();
    viewer.openRecords();
    finish();
    ASSERT_EQ(workspace.opened.size(), 2);
    // The first file is still there, so the same name gets a -1 before its extension instead of
    // replacing it.
    EXPECT_TRUE(workspace.opened[1].endsWith("/Call - Bob-1.txt"));
    EXPECT_EQ(workspace.openedAs, QStringList({"text/tab-separated-values"}));
    EXPECT_TRUE(QFileInfo::exists(workspace.opened[0]));

    // Nothing selected in the calls table: the chosen correspondent's calls.
    viewer.callsTableView()->clearSelection();
    viewer.nameTableView()->selectRow(1);
    viewer.openRecords();
    finish();
    // Ann has two calls, hence "Calls" in the name.
    EXPECT_TRUE(workspace.opened.last().endsWith("/Calls - Ann.txt"));
}

TEST_F(CallHistoryViewerTest, CopyToComputerAsksWhatToCopyAndWritesOneFile)
{
    load(QBView::CallHistory, data);
    const QString out = folder("out");
    viewer.callsTableView()->selectRow(0);
    // With one call selected and four displayed there are two possible meanings, so the user has
    // to choose.
    const CopyQuestion question = viewer.copyQuestion();
    EXPECT_EQ(question.kind, CopyQuestion::Kind::SelectedOrDisplayed);
    EXPECT_EQ(question.buttons, QStringList({"Cancel", "Only selected calls", "All displayed calls"}));
    EXPECT_EQ(viewer.copyRequestTitle(), "Copy Call History");
    // The scope outweighs the selection: row 0 alone is selected, yet four lines are written.
    ASSERT_TRUE(copyInto(viewer, CopyScope::AllDisplayed, out));
    finish();
    QFile all(out + "/All Calls.txt");
    ASSERT_TRUE(all.open(QIODevice::ReadOnly));
    EXPECT_EQ(all.readAll().count('\n'), 4);
    EXPECT_EQ(window.copyEndedSounds, 1);

    // Nothing selected among the calls: the selected correspondents, without a question.
    viewer.callsTableView()->clearSelection();
    viewer.nameTableView()->selectRow(2);
    // Without a selected call only Bob's row remains to be copied, so there is nothing to ask.
    EXPECT_EQ(viewer.copyQuestion().kind, CopyQuestion::Kind::None);
    ASSERT_TRUE(copyInto(viewer, CopyScope::Selection, out));
    finish();
    EXPECT_TRUE(QFileInfo::exists(out + "/Call - Bob.txt"));
}

} // namespace
