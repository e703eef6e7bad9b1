/*
 * Exercises drag and drop in the column browser, from reading what a drag carries, through
 * deciding what a drop at a given spot means, to carrying it out. validateDrop() turns a column, a
 * row and the contents into a plan; acceptDrop() acts on it, copying local files on a worker and
 * moving device items from the dispatcher. In the other direction, dragData() offers device rows
 * whose files are copied only when their URLs are asked for. Because the work happens later, tests
 * must run the workers or the dispatcher before they read the recorded calls.
 */
#include "BrowserTestSupport.h"

#include "browser/BrowserDragAndDrop.h"
#include "browser/BrowserLocation.h"
#include "browser/DeviceItemsDragData.h"
#include "browser/DeviceTreeModel.h"
#include "browser/ui/QBNSBrowser.h"
#include "browser/ui/QBNSMatrix.h"
#include "platform/Workers.h"
#include "support/HangBound.h"
#include "support/RecordingFileActionsDevice.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QUrl>

namespace {

using namespace browsertest;
using DropKind = BrowserDragAndDrop::DropKind;
using Item = DeviceItemsMimeData::Item;

// Stands in for the selected place. Tests change `title` directly to make the same drop land in
// another place.
class FakeLocation : public BrowserLocation {
public:
    std::optional<QString> browserPath() const override { return std::nullopt; }
    std::optional<QString> selectedLeftPaneTitle() const override { return title; }
    bool isBookMark() const override { return false; }
    std::optional<QString> title = QStringLiteral("Media");
};

// Calling urls() is itself the request for files: on data made by dragData() it starts the copy
// from the device.
QStringList urlPaths(const QMimeData& data)
{
    QStringList paths;
    for (const QUrl& url : data.urls())
        paths << url.toLocalFile();
    return paths;
}

// The browser open at /A/B over folders in memory: column 0 lists "/", column 1
// "/A" and column 2 "/A/B".
class BrowserDragAndDropTest : public ::testing::Test, public WindowFixture {
protected:
    // The path is set only after the model, and the listings are awaited before a test body runs,
    // because row() and the columns' root indexes need the folders to be loaded.
    BrowserDragAndDropTest()
    {
        browser.setModel(&model);
        browser.setDragAndDrop(&dragAndDrop);
        browser.setPath("/A/B");
        waitForListings();
    }
    // Work still running uses the members, so it has to end, and its results be delivered, before
    // they are destroyed. The worker check is an EXPECT because a fatal assertion cannot be used
    // in a destructor.
    ~BrowserDragAndDropTest() override
    {
        EXPECT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
        dispatcher.runPending();
        browser.setModel(nullptr);
    }
    // A function of its own because ASSERT returns from a void function and cannot stand in the
    // constructor. The last column is 2 once "/", "/A" and "/A/B" are all open.
    void waitForListings()
    {
        ASSERT_TRUE(dispatcher.runUntil([&] { return !window.isSpinning(); }));
        ASSERT_EQ(browser.lastColumn(), 2);
    }
    // The order matters: workers may post results to the dispatcher, so it is run only after they
    // are done.
    void finishWorkers()
    {
        ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
        dispatcher.runPending();
    }

    // An empty path gives an invalid index, which is how a drop beside the rows is expressed.
    QModelIndex row(const QString& path) const { return path.isEmpty() ? QModelIndex() : model.indexOfPath(path); }
    // Rows of a column, dragged out of the browser, as a column of it sees them.
    BrowserDragAndDrop::DragContents dragged(int column, const QStringList& paths)
    {
        QList<QModelIndex> rows;
        for (const QString& path : paths)
            rows << row(path);
        // Goes through the real encoding and back, with `true` marking the drag as this browser's
        // own, so device items are accepted.
        const std::unique_ptr<QMimeData> data = dragAndDrop.dragData(column, rows);
        return BrowserDragAndDrop::contentsOf(*data, true);
    }
    static BrowserDragAndDrop::DragContents files(const QStringList& paths) { return {{}, paths}; }
    BrowserDragAndDrop::Drop dropOn(int column, const QString& rowPath, BrowserDragAndDrop::DragContents contents) const
    {
        // The target folder is known from the column's root index, even when no row is under the
        // drop.
        return {column, row(rowPath), browser.matrixInColumn(column)->rootIndex(), std::move(contents)};
    }
    QString errorLog() const
    {
        QFile file(logs.logsFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // "/C" is listed as empty so that it counts as a folder without adding rows. Each test's
    // lister gets its own copy of the map.
    inline static const std::map<std::string, std::vector<DeviceFolderEntry>> kFolders = {
        {"/", {{"A", true, false}, {"b.txt", false, false}, {"C", true, false}}},
        {"/A", {{"B", true, false}, {"x.txt", false, false}}},
        {"/A/B", {{"c.txt", false, false}, {"y.txt", false, false}}},
        {"/C", {}},
    };
    FakeDevice device;
    std::shared_ptr<MemoryLister> lister = [] {
        auto made = std::make_shared<MemoryLister>();
        made->folders = kFolders;
        return made;
    }();
    DeviceTreeModel model{{device, lister, defaults, dispatcher, window}};
    testsupport::RecordingFileActionsDevice transfers;
    FakeLocation location;
    // Takes references to members declared above it, so it must stay below them. Copies for drags
    // out go under the temporary folder. The last argument is how it waits for one: it keeps
    // running the dispatcher until the copy reports its end.
    BrowserDragAndDrop dragAndDrop{{model, device, transfers, location, window, platform::Workers::sharedInstance(),
                                    dispatcher, failures, temp.path(),
                                    [this](const std::function<bool()>& finished) { dispatcher.runUntil(finished); }}};
    // Declared last and so destroyed first, while the model and the drag and drop object it points
    // to still exist.
    QBNSBrowser browser;
};

TEST_F(BrowserDragAndDropTest, WhatADropMeans)
{
    const QStringList local = {"/home/u/a.txt", "/home/u/Notes"};
    struct Case {
        const char* what;
        int dragColumn; // -1: files of this computer
        QStringList dragged;
        int column;
        QString onRow; // "": the column's empty part
        DropKind kind;
        QString folder;
        // True when the row itself is the target; otherwise the plan must carry an invalid row
        // index.
        bool intoRow = false;
    };
    // A folder row takes the drop itself; a file row or the empty part stands for the folder its
    // column lists, so "/A/B/c.txt" in column 2 means "/A/B". Device rows are refused where they
    // already are, and where the target is a dragged folder or lies inside one: "/A" dropped in
    // column 1 would go into "/A". One such item refuses the whole drag, as with "/A" and "/b.txt"
    // onto "/A/B".
    const Case cases[] = {
        {"files on a folder", -1, local, 0, "/C", DropKind::CopyToDevice, "/C", true},
        {"files on a file of column 0 go to the place's root", -1, local, 0, "/b.txt", DropKind::CopyToDevice, "/"},
        {"files on a file go to its column's folder", -1, local, 2, "/A/B/c.txt", DropKind::CopyToDevice, "/A/B"},
        {"files beside the rows", -1, local, 1, "", DropKind::CopyToDevice, "/A"},
        {"rows onto a folder of their own column", 1, {"/A/x.txt"}, 1, "/A/B", DropKind::MoveOnDevice, "/A/B", true},
        {"rows beside the rows of their own column", 1, {"/A/x.txt"}, 1, "", DropKind::Refused, ""},
        {"rows onto a file of their own column", 2, {"/A/B/c.txt"}, 2, "/A/B/y.txt", DropKind::Refused, ""},
        {"rows onto a folder of another column",
         2,
         {"/A/B/c.txt", "/A/B/y.txt"},
         0,
         "/C",
         DropKind::MoveOnDevice,
         "/C",
         true},
        {"rows onto a file of column 0 go to the root", 2, {"/A/B/c.txt"}, 0, "/b.txt", DropKind::MoveOnDevice, "/"},
        {"rows beside the rows of another column", 2, {"/A/B/c.txt"}, 1, "", DropKind::MoveOnDevice, "/A"},
        {"a folder onto itself", 0, {"/A"}, 0, "/A", DropKind::Refused, ""},
        {"a folder into its own folder", 0, {"/A", "/b.txt"}, 1, "/A/B", DropKind::Refused, ""},
        {"a folder into the column that lists it", 0, {"/A"}, 1, "", DropKind::Refused, ""},
        {"rows into the folder they are in", 1, {"/A/x.txt"}, 0, "/A", DropKind::Refused, ""},
    };
    for (const Case& c : cases) {
        const BrowserDragAndDrop::DragContents contents = c.dragColumn < 0 ? files(c.dragged)
                                                                           : dragged(c.dragColumn, c.dragged);
        const BrowserDragAndDrop::DropPlan plan = dragAndDrop.validateDrop(dropOn(c.column, c.onRow, contents));
        EXPECT_EQ(plan.kind, c.kind) << c.what;
        // A refused plan is checked for its kind alone, so nothing here relies on its folder,
        // paths or row.
        if (c.kind == DropKind::Refused)
            continue;
        EXPECT_EQ(plan.folder, c.folder) << c.what;
        EXPECT_EQ(plan.paths, c.dragged) << c.what;
        EXPECT_EQ(plan.row, c.intoRow ? row(c.onRow) : QModelIndex()) << c.what;
    }
}

TEST_F(BrowserDragAndDropTest, DropsOfNothingUsableOrOutsideAnyFolderAreRefused)
{
    const BrowserDragAndDrop::DragContents someFiles = files({"/home/u/a.txt"});
    // "/C" would take files, so it is the empty contents that cause the refusal.
    EXPECT_EQ(dragAndDrop.validateDrop(dropOn(0, "/C", {})).kind, DropKind::Refused);
    // The folder its column listed has gone with a reload.
    EXPECT_EQ(dragAndDrop.validateDrop({2, QModelIndex(), QModelIndex(), someFiles}).kind, DropKind::Refused);

    // The placeholder of an app the device does not have takes nothing.
    location.title = QStringLiteral("Nodalix");
    EXPECT_EQ(dragAndDrop.validateDrop(dropOn(0, "/C", someFiles)).kind, DropKind::Refused);
    device.hasNodalix = true;
    // The same drop on the same row is now accepted: only the device's having the app has changed.
    EXPECT_EQ(dragAndDrop.validateDrop(dropOn(0, "/C", someFiles)).kind, DropKind::CopyToDevice);
    // acceptDrop() refuses by itself, without a validateDrop() before it.
    EXPECT_EQ(dragAndDrop.acceptDrop(dropOn(0, "/C", {})), DropKind::Refused);
    // Lets any work that was started finish, so that an empty call list proves no copy was begun.
    finishWorkers();
    EXPECT_TRUE(transfers.calls().isEmpty());
}

TEST_F(BrowserDragAndDropTest, WhatADragBrings)
{
    QMimeData ours;
    ours.setData(DeviceItemsMimeData::kMimeType, DeviceItemsMimeData::encode({{"/A", true}, {"/b.txt", false}}));
    // Carries both forms at once, as a drag out of this browser does. The device items win, and
    // the URL must not be taken for a local file as well.
    ours.setUrls({QUrl::fromLocalFile("/tmp/A")});
    EXPECT_EQ(BrowserDragAndDrop::contentsOf(ours, true).deviceItems,
              (std::vector<Item>{{"/A", true}, {"/b.txt", false}}));
    EXPECT_TRUE(BrowserDragAndDrop::contentsOf(ours, true).localFiles.isEmpty());
    // Another window's device items are nothing this browser can take.
    EXPECT_TRUE(BrowserDragAndDrop::contentsOf(ours, false).deviceItems.empty());
    // Its URLs are not used as a fallback either, so such a drag brings nothing at all.
    EXPECT_TRUE(BrowserDragAndDrop::contentsOf(ours, false).localFiles.isEmpty());

    QMimeData fromFileManager;
    // Only local files are kept: the https URL is dropped, the space in "a b.txt" survives, and
    // "Notes/" loses its trailing slash.
    fromFileManager.setUrls(
        {QUrl::fromLocalFile("/home/u/a b.txt"), QUrl("https://example.com/c.txt"), QUrl("file:///home/u/Notes/")});
    EXPECT_EQ(BrowserDragAndDrop::contentsOf(fromFileManager, false).localFiles,
              (QStringList{"/home/u/a b.txt", "/home/u/Notes"}));

    QMimeData text;
    // Text that happens to look like a path is not a file.
    text.setText("/home/u/a.txt");
    EXPECT_TRUE(BrowserDragAndDrop::contentsOf(text, false).localFiles.isEmpty());
}

TEST_F(BrowserDragAndDropTest, DroppedFilesAreCopiedIntoTheFolderOnAWorker)
{
    // The row is a file, so the copy goes to "/A/B", the folder of its column. The call is
    // recorded by a worker and can be read only after finishWorkers().
    EXPECT_EQ(dragAndDrop.acceptDrop(dropOn(2, "/A/B/c.txt", files({"/home/u/a.txt", "/home/u/Notes"}))),
              DropKind::CopyToDevice);
    finishWorkers();
    EXPECT_EQ(transfers.calls(), QStringList{"copyFilesToDevice(Array=[/home/u/a.txt|/home/u/Notes],Path=/A/B)"});
}

TEST_F(BrowserDragAndDropTest, AMoveRunsAfterTheDropAndOffersUndoWhenSomethingMoved)
{
    // What the recording device reports as movable back after a move; whether it is empty decides
    // if undo is offered.
    transfers.undoItems = {"/c.txt"};
    EXPECT_EQ(dragAndDrop.acceptDrop(dropOn(0, "/b.txt", dragged(2, {"/A/B/c.txt"}))), DropKind::MoveOnDevice);
    // acceptDrop() has only queued the move: it has answered MoveOnDevice, but nothing reaches the
    // device until the dispatcher runs.
    EXPECT_TRUE(transfers.calls().isEmpty());
    dispatcher.runPending();
    // The device model takes the top folder as an empty text.
    EXPECT_EQ(transfers.calls(), QStringList{"moveFiles(/A/B/c.txt,)"});
    EXPECT_TRUE(window.undoMoveEnabled);

    // A later move with nothing to take back must switch off the undo left on by the first one.
    transfers.undoItems.clear();
    dragAndDrop.acceptDrop(dropOn(1, "/A/B", dragged(0, {"/b.txt", "/C"})));
    dispatcher.runPending();
    // Only the last call is compared, since the first move is still in the list.
    EXPECT_EQ(transfers.calls().last(), "moveFiles(/b.txt|/C,/A/B)");
    EXPECT_FALSE(window.undoMoveEnabled);
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(BrowserDragAndDropTest, AFailingMoveIsShownAndLogged)
{
    // The failure comes after acceptDrop() has returned, so it can reach the user only through an
    // alert and the log.
    transfers.failMoves = true;
    dragAndDrop.acceptDrop(dropOn(0, "/C", dragged(2, {"/A/B/c.txt"})));
    dispatcher.runPending();
    settle();
    EXPECT_EQ(alertTitles(), QStringList{"Copying File Error"});
    EXPECT_TRUE(errorLog().contains("Error in browser acceptDrop"));
}

TEST_F(BrowserDragAndDropTest, DraggedRowsBecomeFilesOnlyWhenAnotherApplicationAsks)
{
    // The rows are given as x.txt, then B, but are expected in the order the column shows them, B
    // first.
    const std::unique_ptr<QMimeData> data = dragAndDrop.dragData(1, {row("/A/x.txt"), row("/A/B")});
    EXPECT_EQ(data->formats(), (QStringList{DeviceItemsMimeData::kMimeType, "text/uri-list"}));
    EXPECT_EQ(DeviceItemsMimeData::decode(data->data(DeviceItemsMimeData::kMimeType)),
              (std::vector<Item>{{"/A/B", true}, {"/A/x.txt", false}}));
    // Listing the formats and reading the device items must not start a copy; a drop inside the
    // browser needs no files.
    EXPECT_TRUE(transfers.calls().isEmpty());

    const QStringList copies = urlPaths(*data);
    ASSERT_EQ(copies.size(), 2);
    // The folder's name is not known beforehand, so it is taken from the first copy by cutting off
    // the last part of its path. Both copies must then lie in that one folder, below the temporary
    // one.
    const QString folder = copies[0].section('/', 0, -2);
    EXPECT_TRUE(folder.startsWith(QString::fromStdString(temp.path()) + "/"));
    EXPECT_EQ(copies, (QStringList{folder + "/B", folder + "/x.txt"}));
    // Both rows go to the device in a single call, not one call for each.
    EXPECT_EQ(transfers.calls(), QStringList{"copyFilesFromDevice(Array=[/A/B|/A/x.txt],Path=" + folder + ")"});
    // Asked again, the same copies.
    EXPECT_EQ(urlPaths(*data), copies);
    EXPECT_EQ(transfers.calls().size(), 1);

    // A copy that failed (or was stopped) gives no files, and is not tried again.
    transfers.copiesFail = true;
    const std::unique_ptr<QMimeData> failing = dragAndDrop.dragData(0, {row("/b.txt")});
    EXPECT_TRUE(failing->urls().isEmpty());
    EXPECT_TRUE(failing->urls().isEmpty());
    // One call for the first drag and one for the failing one, although the latter was asked for
    // its URLs twice.
    EXPECT_EQ(transfers.calls().size(), 2);
}

TEST(DeviceItemsDragData, ARequestDuringTheCopyWaitsForTheSameCopies)
{
    // Starting a copy only stores its completion callback, so the test decides when the copy ends.
    std::vector<std::function<void(QStringList)>> running;
    int nested = 0;
    DeviceItemsDragData* reentered = nullptr;
    QStringList nestedAnswer;
    // The outer request starts the copy and waits, with `nested` at 0, so a second request is made
    // from inside that wait. It must start no copy of its own; it waits too, with `nested` now at
    // 1, and there the stored callback ends the copy. Both requests then return the same path.
    DeviceItemsDragData data(
        {{"/a.txt", false}},
        [&](const QStringList&, std::function<void(QStringList)> done) { running.push_back(done); },
        [&](const std::function<bool()>& finished) {
            // A second request comes while the first one waits, then the copy ends.
            if (nested++ == 0)
                nestedAnswer = urlPaths(*reentered);
            else
                running.at(0)({"/tmp/drag/a.txt"});
            // Holds on both levels: the inner wait has just ended the copy, and the outer one
            // resumes after that.
            EXPECT_TRUE(finished());
        });
    // Set only once the object exists; the wait function that uses it does not run before the
    // first urls() call below.
    reentered = &data;
    EXPECT_EQ(urlPaths(data), QStringList{"/tmp/drag/a.txt"});
    EXPECT_EQ(nestedAnswer, QStringList{"/tmp/drag/a.txt"});
    EXPECT_EQ(running.size(), 1u);
}

TEST_F(BrowserDragAndDropTest, AColumnTakesFilesDroppedOnIt)
{
    // The browser needs a size and has to be shown, or the row's rectangle, and with it the drop
    // position, would not be laid out.
    browser.resize(800, 300);
    browser.show();
    QCoreApplication::processEvents();
    QBNSMatrix* column = browser.matrixInColumn(0);
    const QPoint onC = column->visualRect(row("/C")).center();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/home/u/a.txt")});
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;

    QDragEnterEvent enter(onC, offered, &data, Qt::LeftButton, Qt::NoModifier);
    // Drag events go to the viewport, whose coordinates visualRect() uses.
    QCoreApplication::sendEvent(column->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(onC, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    // Never a move: the file manager would remove its files.
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    // Shift commonly asks for a move and the source offers one, yet the drop must still be
    // reported as a copy.
    QDropEvent drop(onC, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(column->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    finishWorkers();
    EXPECT_EQ(transfers.calls(), QStringList{"copyFilesToDevice(Array=[/home/u/a.txt],Path=/C)"});

    // Text is not something to copy.
    QMimeData text;
    text.setText("a");
    // Refused as soon as it enters, with the pointer over a folder that took files just before.
    QDragEnterEvent textEnter(onC, offered, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column->viewport(), &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
}

} // namespace
