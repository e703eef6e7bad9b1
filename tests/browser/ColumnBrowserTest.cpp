#include "LeftPaneFixture.h"

#include "browser/DeviceTreeModel.h"
#include "browser/QBBrowserDataSource.h"
#include "browser/QBNodeInfo.h"
#include "browser/ui/QBNSBrowser.h"
#include "browser/ui/QBNSMatrix.h"

#include "platform/Workers.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>

namespace {

using namespace browsertest;

// The column browser over folders in memory, with the left pane beside it.
class ColumnBrowser : public ::testing::Test, public LeftPaneFixture {
protected:
    ColumnBrowser()
    {
        lister->folders = kFolders;
        model = std::make_unique<DeviceTreeModel>(
            DeviceTreeModel::Services{device, lister, defaults, dispatcher, window});
        modelTester = testerFor(*model);
        browser.setModel(model.get());
        source = std::make_unique<QBBrowserDataSource>(
            QBBrowserDataSource::Services{*model, browser, outline, device, window, defaults, dispatcher, failures,
                                          presenter, [this] { ++saves; }, &refresh});
        browser.setDataSource(source.get());
        makePane(browser);
        waitForListings();
    }
    inline static const std::map<std::string, std::vector<DeviceFolderEntry>> kFolders = {
        {"/", {{"A", true, false}, {"b.txt", false, false}, {"C", true, false}}},
        {"/A", {{"B", true, false}, {"x.txt", false, false}}},
        {"/A/B", {{"c.txt", false, false}, {"y.txt", false, false}}},
        {"/C", {}},
    };
    ~ColumnBrowser() override
    {
        // Listings a test started without waiting end before what they report to goes.
        EXPECT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
        dispatcher.runPending();
        outline.setDataSource(nullptr);
        browser.setDataSource(nullptr);
        browser.setModel(nullptr);
    }

    void waitForListings()
    {
        ASSERT_TRUE(dispatcher.runUntil([&] { return !window.isSpinning(); }));
    }

    QModelIndex folderOf(int column) const { return browser.matrixInColumn(column)->rootIndex(); }
    // The user selects these rows of a column.
    void userSelect(int column, const QStringList& names)
    {
        QItemSelection selection;
        for (const QString& name : names) {
            const QModelIndex item = model->childNamed(folderOf(column), name);
            selection.select(item, item);
        }
        browser.matrixInColumn(column)->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    QStringList selectedNames() const
    {
        QStringList names;
        for (const QModelIndex& item : browser.selectedItems())
            names << item.data().toString();
        return names;
    }
    QModelIndex item(int column, const QString& name) const { return model->childNamed(folderOf(column), name); }

    // The browser on the screen, its window active, for the mouse and the keys.
    void showBrowser()
    {
        browser.resize(800, 300);
        browser.show();
        browser.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    }
    void click(int column, const QString& name)
    {
        QBNSMatrix* matrix = browser.matrixInColumn(column);
        ASSERT_TRUE(matrix) << column;
        const QModelIndex row = item(column, name);
        ASSERT_TRUE(row.isValid()) << name.toStdString();
        QTest::mouseClick(matrix->viewport(), Qt::LeftButton, {}, matrix->visualRect(row).center());
        waitForListings();
    }
    // A key pressed where the keyboard is; the column it is in after.
    int press(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget(), key);
        waitForListings();
        for (int column = 0; column <= browser.lastColumn(); ++column)
            if (browser.matrixInColumn(column)->hasFocus())
                return column;
        return -1;
    }

    QBNSBrowser browser;
    std::shared_ptr<MemoryLister> lister = std::make_shared<MemoryLister>();
    std::unique_ptr<DeviceTreeModel> model;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    std::unique_ptr<QBBrowserDataSource> source;
};

TEST_F(ColumnBrowser, APathIsSetThroughFoldersAsTheyAreListed)
{
    browser.setPath("/A/B/c.txt");
    EXPECT_EQ(browser.path(), "/A/B/c.txt");
    waitForListings();
    EXPECT_EQ(browser.lastColumn(), 2);
    EXPECT_EQ(selectedNames(), QStringList{"c.txt"});
    EXPECT_EQ(browser.path(), "/A/B/c.txt");
    EXPECT_EQ(lister->listings("/"), 1);
    EXPECT_EQ(lister->listings("/A"), 1);
    EXPECT_EQ(lister->listings("/A/B"), 1);
    EXPECT_EQ(lister->listings("/C"), 0);

    // It stops at the first name that is not there.
    browser.setPath("/A/Nope/z.txt");
    waitForListings();
    EXPECT_EQ(browser.path(), "/A");
    EXPECT_EQ(browser.lastColumn(), 1);

    // A folder at the end opens its column.
    browser.setPath("/A/B");
    EXPECT_EQ(browser.lastColumn(), 2);
    EXPECT_EQ(browser.path(), "/A/B");
}

TEST_F(ColumnBrowser, OnlyASingleSelectedFolderOpensAColumn)
{
    userSelect(0, {"C"});
    EXPECT_EQ(browser.lastColumn(), 1);
    EXPECT_EQ(browser.path(), "/C");
    userSelect(0, {"b.txt"});
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(browser.path(), "/b.txt");
    userSelect(0, {"A", "b.txt"});
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(selectedNames(), (QStringList{"A", "b.txt"}));

    // A new place starts over from its root folder.
    device.path = "/A";
    model->dropRootNodeInfo();
    waitForListings();
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(browser.path(), "/");
}

// As in any column browser, a click clears the columns to its right: the
// folder clicked is what New Folder and the other actions take.
TEST_F(ColumnBrowser, AClickedFolderIsTheSelectionWhateverWasSelectedInItBefore)
{
    showBrowser();
    // A click wins over a path still being set (its folders not listed yet).
    browser.setPath("/A/B/c.txt");
    click(0, "A");
    EXPECT_EQ(browser.path(), "/A");
    EXPECT_EQ(browser.lastColumn(), 1);

    click(1, "x.txt");
    EXPECT_EQ(selectedNames(), QStringList{"x.txt"});
    click(0, "A");
    EXPECT_EQ(selectedNames(), QStringList{"A"});
    EXPECT_EQ(browser.lastColumn(), 1);
    EXPECT_EQ(browser.path(), "/A");

    // Two levels down: the columns after the one shown for the click go.
    click(1, "B");
    click(2, "c.txt");
    click(1, "B");
    EXPECT_EQ(selectedNames(), QStringList{"B"});
    EXPECT_EQ(browser.lastColumn(), 2);
    click(0, "A");
    EXPECT_EQ(selectedNames(), QStringList{"A"});
    EXPECT_EQ(browser.lastColumn(), 1);
}

TEST_F(ColumnBrowser, TheKeyboardWalksTheColumnsAndReturnOpens)
{
    showBrowser();
    click(0, "A");
    // Up and Down move in a column, Right and Left between columns.
    const struct {
        Qt::Key key;
        int column; // where the keyboard is after
        QStringList selected;
        QString path;
    } steps[] = {
        {Qt::Key_Down, 0, {"b.txt"}, "/b.txt"},
        {Qt::Key_Right, 0, {"b.txt"}, "/b.txt"}, // a file has no column
        {Qt::Key_Up, 0, {"A"}, "/A"},
        {Qt::Key_Right, 1, {"B"}, "/A/B"},
        {Qt::Key_Right, 2, {"c.txt"}, "/A/B/c.txt"},
        {Qt::Key_Down, 2, {"y.txt"}, "/A/B/y.txt"},
        {Qt::Key_Left, 1, {"B"}, "/A/B"},
        {Qt::Key_Left, 0, {"A"}, "/A"},
        {Qt::Key_Left, 0, {"A"}, "/A"},
        {Qt::Key_Return, 1, {"B"}, "/A/B"},
        {Qt::Key_Down, 1, {"x.txt"}, "/A/x.txt"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString() + " to " + step.path.toStdString());
        EXPECT_EQ(press(step.key), step.column);
        EXPECT_EQ(selectedNames(), step.selected);
        EXPECT_EQ(browser.path(), step.path);
    }
    // Return on a file opens it.
    press(Qt::Key_Return);
    ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
    EXPECT_EQ(device.openedFiles(), QStringList{"/A/x.txt"});

    // Quicker than the device: into a folder whose rows are not in yet, the
    // first row is selected once they are, also when another window has come
    // in front meanwhile.
    lister->folders["/C"] = {{"d.txt", false, false}};
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right})
        QTest::keyClick(QApplication::focusWidget(), key);
    QWidget inFront;
    inFront.show();
    inFront.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&inFront));
    waitForListings();
    EXPECT_EQ(browser.path(), "/C/d.txt");
    EXPECT_EQ(browser.focusWidget(), browser.matrixInColumn(1));
}

TEST_F(ColumnBrowser, TheLastPositionIsSavedOnceTheSelectionSettles)
{
    dispatcher.advance(1000);
    saves = 0;
    userSelect(0, {"A"});
    dispatcher.advance(100);
    userSelect(0, {"C"});
    dispatcher.advance(150);
    userSelect(0, {"b.txt"});
    dispatcher.advance(199);
    EXPECT_EQ(saves, 0);
    dispatcher.advance(1);
    EXPECT_EQ(saves, 1);
    dispatcher.advance(1000);
    EXPECT_EQ(saves, 1);
}

TEST_F(ColumnBrowser, ARightClickKeepsOnlyASelectionOfSeveralRowsInTheLastColumn)
{
    userSelect(0, {"A"});
    waitForListings();
    userSelect(1, {"B", "x.txt"});
    browser.rightMouseDown(*browser.matrixInColumn(1), item(1, "x.txt"));
    EXPECT_EQ(selectedNames(), (QStringList{"B", "x.txt"}));

    browser.rightMouseDown(*browser.matrixInColumn(0), item(0, "A"));
    EXPECT_EQ(browser.path(), "/A");
    EXPECT_EQ(browser.lastColumn(), 1);
    EXPECT_EQ(selectedNames(), QStringList{"A"});

    browser.rightMouseDown(*browser.matrixInColumn(0), item(0, "b.txt"));
    EXPECT_EQ(browser.path(), "/b.txt");
    EXPECT_EQ(browser.lastColumn(), 0);
}

TEST_F(ColumnBrowser, FilesOpenOnThisComputerFoldersDoNot)
{
    userSelect(0, {"b.txt"});
    Q_EMIT browser.matrixInColumn(0)->doubleClicked(item(0, "b.txt"));
    ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
    EXPECT_EQ(device.openedFiles(), QStringList{"/b.txt"});

    userSelect(0, {"C"});
    source->openFileOnDevice();
    window.showView(QBView::Sms);
    settle();
    userSelect(0, {"b.txt"});
    source->openFileOnDevice();
    ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
    EXPECT_EQ(device.openedFiles(), QStringList{"/b.txt"});
}

TEST_F(ColumnBrowser, AFileActionReReadsTheDeviceAndReturnsToThePath)
{
    struct Case {
        const char* action;
        QStringList select; // column 0 then column 1...
        std::function<void(MemoryLister&)> change;
        QString path;
        QStringList selected;
    };
    auto entries = [](std::initializer_list<const char*> names) {
        std::vector<DeviceFolderEntry> made;
        for (const char* name : names)
            made.push_back({name, QString(name).indexOf('.') < 0, false});
        return made;
    };
    const Case cases[] = {
        {"CreateFolder",
         {"A", "B"},
         [&](MemoryLister& l) {
             l.folders["/A/B"] = entries({"New", "c.txt", "y.txt"});
         },
         "/A/B",
         {"B"}},
        {"CopyFilesToDevice",
         {"A", "B|x.txt"},
         [&](MemoryLister& l) {
             l.folders["/A"] = entries({"B", "d.txt", "x.txt"});
         },
         "/A",
         {"B", "x.txt"}},
        {"MoveFiles", {"A", "x.txt"}, [&](MemoryLister& l) { l.folders["/A"] = entries({"B"}); }, "/A", {"A"}},
        {"Renaming",
         {"A", "B"},
         [&](MemoryLister& l) {
             l.folders["/A"] = entries({"B2", "x.txt"});
         },
         "/A",
         {"A"}},
        {"Deleting",
         {"A", "B", "c.txt"},
         [&](MemoryLister& l) { l.folders["/A/B"] = entries({"y.txt"}); },
         "/A/B",
         {"B"}},
    };
    showBrowser();
    for (const Case& c : cases) {
        lister->folders = kFolders;
        model->reloadSubNodes(QModelIndex());
        browser.loadColumnZero();
        waitForListings();
        for (int column = 0; column < c.select.size(); ++column) {
            userSelect(column, c.select[column].split('|'));
            waitForListings();
        }
        // The keyboard is in the column of the last selection, and stays in
        // the browser: in that column again, or the last one the path shows.
        const int keyboardColumn = int(c.select.size()) - 1;
        browser.matrixInColumn(keyboardColumn)->setFocus();
        const int rootListings = lister->listings("/");
        c.change(*lister);
        source->reloadNodesAfterAction({{"action", c.action}});
        waitForListings();
        EXPECT_EQ(lister->listings("/"), rootListings + 1) << c.action;
        EXPECT_EQ(browser.path(), c.path) << c.action;
        EXPECT_EQ(selectedNames(), c.selected) << c.action;
        EXPECT_EQ(browser.focusWidget(), browser.matrixInColumn(std::min(keyboardColumn, browser.lastColumn())))
            << c.action;
    }
}

TEST_F(ColumnBrowser, RefreshReReadsThePlaceFromItsRootAndStaysOnThePath)
{
    browser.setPath("/A/B/c.txt");
    waitForListings();
    const int rootListings = lister->listings("/");
    const int deepListings = lister->listings("/A/B");
    lister->folders["/A/B"] = {{"c.txt", false, false}, {"d.txt", false, false}, {"y.txt", false, false}};

    source->refreshBrowser();
    waitForListings();
    EXPECT_EQ(lister->listings("/"), rootListings + 1);
    EXPECT_EQ(lister->listings("/A/B"), deepListings + 1);
    EXPECT_EQ(browser.path(), "/A/B/c.txt");
    EXPECT_EQ(selectedNames(), QStringList{"c.txt"});
    EXPECT_EQ(model->rowCount(folderOf(2)), 3);
}

// A Refresh reads the place again under the user's hands: until its listing
// is in, the rows and what the user selected in them stay for the mouse and
// the keys; then the browser is where the user is by that time (the path, the
// rows selected together, the keyboard's column), in folders listed afresh.
TEST_F(ColumnBrowser, ARefreshKeepsWhatTheUserSelectedAndWhereTheKeyboardIs)
{
    showBrowser();
    // The mouse and the keys while the listing is still on its way.
    const auto clickNow = [&](int column, const QString& name, Qt::KeyboardModifiers modifiers) {
        QBNSMatrix* matrix = browser.matrixInColumn(column);
        ASSERT_TRUE(matrix) << column;
        const QModelIndex row = item(column, name);
        ASSERT_TRUE(row.isValid()) << name.toStdString();
        QTest::mouseClick(matrix->viewport(), Qt::LeftButton, modifiers, matrix->visualRect(row).center());
    };
    const auto keyboardColumn = [&] {
        for (int column = 0; column <= browser.lastColumn(); ++column)
            if (browser.focusWidget() == browser.matrixInColumn(column))
                return column;
        return -1;
    };

    // Two rows selected by click and Ctrl+click.
    click(0, "A");
    click(1, "B");
    clickNow(1, "x.txt", Qt::ControlModifier);
    ASSERT_EQ(selectedNames(), (QStringList{"B", "x.txt"}));
    lister->folders["/A"] = {{"B", true, false}, {"w.txt", false, false}, {"x.txt", false, false}};
    source->refreshBrowser();
    EXPECT_EQ(selectedNames(), (QStringList{"B", "x.txt"}));
    waitForListings();
    EXPECT_EQ(model->rowCount(folderOf(1)), 3);
    EXPECT_EQ(selectedNames(), (QStringList{"B", "x.txt"}));
    EXPECT_EQ(browser.path(), "/A");
    EXPECT_EQ(keyboardColumn(), 1);

    // A folder selected, Right pressed before the listing is in.
    click(0, "A");
    source->refreshBrowser();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    waitForListings();
    EXPECT_EQ(browser.path(), "/A/B");
    EXPECT_EQ(keyboardColumn(), 1);

    // Rows clicked before the listing is in.
    source->refreshBrowser();
    clickNow(1, "x.txt", Qt::NoModifier);
    clickNow(1, "w.txt", Qt::ControlModifier);
    waitForListings();
    EXPECT_EQ(selectedNames(), (QStringList{"w.txt", "x.txt"}));
    EXPECT_EQ(keyboardColumn(), 1);
    // The keys go on from there: Down moves in that column.
    EXPECT_EQ(press(Qt::Key_Down), 1);
    EXPECT_EQ(browser.path(), "/A/x.txt");
}

TEST_F(ColumnBrowser, AColumnIsReloadedAloneAllColumnsFromTheRootWithoutASelection)
{
    browser.setPath("/A/B/c.txt");
    waitForListings();
    const int rootListings = lister->listings("/");
    const int aListings = lister->listings("/A");
    lister->folders["/A"] = {{"B", true, false}, {"w.txt", false, false}, {"x.txt", false, false}};

    browser.reloadColumn(1);
    waitForListings();
    EXPECT_EQ(lister->listings("/"), rootListings);
    EXPECT_EQ(lister->listings("/A"), aListings + 1);
    EXPECT_EQ(model->rowCount(folderOf(1)), 3);
    EXPECT_EQ(browser.path(), "/A/B/c.txt");

    lister->folders["/"] = {{"A", true, false}, {"b.txt", false, false}};
    source->reloadAllColumns();
    waitForListings();
    EXPECT_EQ(lister->listings("/"), rootListings + 1);
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(model->rowCount(folderOf(0)), 2);
    EXPECT_TRUE(browser.selectedItems().isEmpty());
}

// A device that stops answering tells nothing of its folders: an empty folder
// would be a wrong answer. What was shown stays, the user is told, and Try
// Again reads the place again once the device answers.
TEST_F(ColumnBrowser, WhenTheDeviceStopsAnsweringWhatWasShownStaysAndTryAgainReadsItAgain)
{
    browser.resize(900, 400);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    const auto click = [&](int column, const QString& name) {
        QBNSMatrix* matrix = browser.matrixInColumn(column);
        QTest::mouseClick(matrix->viewport(), Qt::LeftButton, {}, matrix->visualRect(item(column, name)).center());
    };
    const auto rows = [&](int column) {
        QStringList names;
        for (int row = 0; row < model->rowCount(folderOf(column)); ++row)
            names << model->index(row, 0, folderOf(column)).data().toString();
        return names;
    };
    const auto stoppedAnswering = [&] {
        return std::count_if(presenter.shown.begin(), presenter.shown.end(), [](const platform::AlertRequest& a) {
            return a.messageText == "The device stopped answering";
        });
    };
    click(0, "A");
    waitForListings();
    ASSERT_EQ(rows(1), (QStringList{"B", "x.txt"}));

    // A folder opened while the device does not answer.
    lister->answering = false;
    presenter.answers = {{1, false}}; // Cancel
    click(1, "B");
    waitForListings();
    settle();
    ASSERT_EQ(stoppedAnswering(), 1);
    const platform::AlertRequest& alert = presenter.shown.back();
    EXPECT_EQ(alert.informativeText,
              "The device is still connected, but it did not answer when Quenbar read the folder \"/A/B\". The "
              "browser still shows what it showed before. Make sure the device is unlocked and its cable is firmly "
              "in, or disconnect and reconnect it, then try again.");
    EXPECT_EQ(alert.buttons, (QStringList{"Try Again", "Cancel"}));
    EXPECT_EQ(browser.path(), "/A/B");
    EXPECT_EQ(rows(0), (QStringList{"A", "b.txt", "C"}));
    EXPECT_EQ(rows(1), (QStringList{"B", "x.txt"}));
    EXPECT_FALSE(model->isListed(folderOf(2)));

    // Refresh while it still does not answer keeps every column shown.
    presenter.answers = {{1, false}};
    source->refreshBrowser();
    waitForListings();
    settle();
    EXPECT_EQ(stoppedAnswering(), 2);
    EXPECT_EQ(rows(0), (QStringList{"A", "b.txt", "C"}));
    EXPECT_EQ(rows(1), (QStringList{"B", "x.txt"}));
    EXPECT_EQ(browser.path(), "/A/B");

    // The device answers again while the alert is up: Try Again reads the
    // place again and comes back to the path.
    presenter.onShown = [&] { lister->answering = true; };
    presenter.answers = {{0, false}};
    const int rootListings = lister->listings("/");
    click(0, "C");
    waitForListings();
    EXPECT_EQ(stoppedAnswering(), 3);
    EXPECT_EQ(lister->listings("/"), rootListings + 1);
    EXPECT_EQ(browser.path(), "/C");
    EXPECT_TRUE(model->isListed(folderOf(1)));

    // A folder clicked among the rows kept while a Refresh reads the place is
    // shown once the new listing has taken their place.
    source->refreshBrowser();
    click(0, "A");
    waitForListings();
    EXPECT_EQ(browser.path(), "/A");
    ASSERT_EQ(browser.lastColumn(), 1);
    EXPECT_EQ(rows(1), (QStringList{"B", "x.txt"}));
}

TEST_F(ColumnBrowser, APathIsFoundInTheColumnThatShowsIt)
{
    browser.setPath("/A/B/c.txt");
    waitForListings();
    struct Case {
        const char* path;
        int column; // -1: shown nowhere
    };
    for (const Case& c : {Case{"/A", 0}, Case{"/A/x.txt", 1}, Case{"/A/B/y.txt", 2}, Case{"/C/z", -1}, Case{"A", -1}}) {
        const auto found = source->cellAndColumnForPath(c.path);
        if (c.column < 0) {
            EXPECT_TRUE(found.isEmpty()) << c.path;
            continue;
        }
        ASSERT_EQ(found.size(), 1) << c.path;
        EXPECT_EQ(found.first().column, c.column) << c.path;
        EXPECT_EQ(model->nodeInfo(found.first().cell)->absolutePath(), c.path);
    }
}

TEST_F(ColumnBrowser, TheLastPositionComesBackInItsOwnSection)
{
    defaults.setBool("veryFirstLaunch", false);
    device.folderPaths << "/Books";
    // Two apps' shortcuts, or a media and an app shortcut, may share a title.
    device.partition = 3;
    device.app = "com.a";
    pane->addBookMark("/Documents/Novels", true, "Novels");
    device.partition = 0;
    pane->addBookMark("/Quenbar/Letters", true, "Letters");
    device.partition = 1;
    device.app.clear();
    pane->addBookMark("/Books", true, "Novels");
    struct Case {
        const char* what;
        QVariant stored;
        QString selected; // "" nothing
        QString expanded;
        QString path;
        bool refreshes;
        int shortcutPartition = -1; // the partition of the selected shortcut
    };
    auto position = [](QVariant partition, QVariant path, QVariant app, QVariant bookmark) {
        return QVariantMap{{"partition", partition}, {"path", path}, {"App", app}, {"isBookMark", bookmark}};
    };
    const Case cases[] = {
        {"none", QVariant(), "USB Key", "", "/", true},
        {"not a dictionary", QVariant("Media"), "USB Key", "", "/", true},
        {"partition as text", position("2", "/A", "Root", 0), "USB Key", "", "/", true},
        {"path not a text", position(2, 7, "Root", 0), "USB Key", "", "/", true},
        {"product folder", position(0, "/A", "USB Key", 0), "USB Key", "", "/A", true},
        {"root", position(2, "/A/B", "Root", 0), "Root", "File System", "/A/B", true},
        {"app", position(3, "/A", "Alpha", 0), "Alpha", "Apps", "/A", true},
        {"app shortcut", position(3, "/A", "Novels", 1), "Novels", "Shortcuts", "/A", true, 3},
        {"media shortcut", position(1, "/C", "Novels", qint64(1)), "Novels", "Shortcuts", "/C", true, 1},
        {"product folder shortcut", position(1, "/", "Letters", 1), "Letters", "Shortcuts", "/", true, 0},
        {"shortcut of another partition", position(3, "/A", "Letters", 1), "Music & Video", "Shortcuts", "/A", true},
        {"media without shortcut", position(1, "/A", "Media", 0), "Music & Video", "", "/A", true},
        {"data", position(7, "/", "Notes", 0), "Notes", "Data", "/", true},
        {"a title of another section", position(7, "/A", "Alpha", 0), "Music & Video", "Data", "/A", true},
        {"unknown place", position(42, "/A", "Media", 0), "Music & Video", "", "/A", true},
        {"media library", position(10, "/A", "Music", 0), "", "Music & Video", "/", false},
        {"camera roll", position(11, "/A", "Camera Roll", 0), "Camera Roll", "Photos", "/", false},
    };
    for (const Case& c : cases) {
        tree.collapseAll();
        outline.deselectAll();
        browser.loadColumnZero();
        dispatcher.advance(1000);
        refresh.refreshes = 0;
        if (c.stored.isValid())
            defaults.setObject("lastPosition", c.stored);
        else
            defaults.removeObjectForKey("lastPosition");

        source->setInitialPath();
        waitForListings();
        dispatcher.advance(300);
        settle();
        EXPECT_EQ(selectedTitle(), c.selected) << c.what;
        if (c.shortcutPartition >= 0) {
            const QBOutlineViewCell* cell = pane->cell(outline.selectedItem());
            const QBBookmark::Key* key = cell ? cell->payload<QBBookmark::Key>() : nullptr;
            ASSERT_NE(key, nullptr) << c.what;
            EXPECT_EQ(key->partition, c.shortcutPartition) << c.what;
        }
        if (!c.expanded.isEmpty()) {
            EXPECT_TRUE(tree.isExpanded(at(c.expanded))) << c.what;
        }
        EXPECT_EQ(browser.path(), c.path) << c.what;
        EXPECT_EQ(refresh.refreshes, c.refreshes ? 1 : 0) << c.what;
    }
}

TEST_F(ColumnBrowser, TheFirstLaunchWithoutAPositionShowsHelpOnce)
{
    defaults.setBool("veryFirstLaunch", true);
    source->setInitialPath();
    dispatcher.advance(1000);
    EXPECT_EQ(window.currentView(), QBView::Help);
    EXPECT_FALSE(defaults.boolForKey("veryFirstLaunch"));
    EXPECT_EQ(selectedTitle(), "");
    EXPECT_EQ(refresh.refreshes, 0);
}

// The start-up Refresh is for the row restored: a row the user chose before it
// came loads what it shows itself, and is not loaded again behind the user's back.
TEST_F(ColumnBrowser, TheStartUpRefreshLeavesARowTheUserChoseMeanwhile)
{
    source->setInitialPath();
    waitForListings();
    ASSERT_EQ(selectedTitle(), "USB Key");
    select("File System/Media");
    dispatcher.advance(300);
    settle();
    EXPECT_EQ(refresh.refreshes, 0);
}

TEST_F(ColumnBrowser, WhereTheUserIsForTheLastPosition)
{
    select("File System/Media");
    browser.setPath("/A/x.txt");
    waitForListings();
    EXPECT_EQ(source->browserPath(), "/A/x.txt");
    EXPECT_EQ(source->selectedLeftPaneTitle(), "Media");
    EXPECT_FALSE(source->isBookMark());

    device.folderPaths << "/A";
    pane->addBookMark("/A", true, "Letters");
    select("Shortcuts/Letters");
    EXPECT_EQ(source->selectedLeftPaneTitle(), "Letters");
    EXPECT_TRUE(source->isBookMark());
}

} // namespace
