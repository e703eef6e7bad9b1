/*
 * Tests the Shortcuts group of the left pane by adding, opening, renaming, deleting and dropping
 * shortcuts, then reading back the pane's rows, its bookmark list, the saved defaults and the
 * fixture's device, columns and alerts. A shortcut is identified by the device's partition and app
 * together with its path, so a test places the device first and adds afterwards. Selecting a row
 * is what opens it, and selection therefore changes the device, the history and the recorded
 * places. Tests that count such effects take their baseline after the preparing selection and
 * compare it after the action.
 */
#include "LeftPaneFixture.h"

#include "browser/DeviceItemsMimeData.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using namespace browsertest;

class Shortcuts : public ::testing::Test, public LeftPaneFixture {
protected:
    // Adds a shortcut while the device is at this place.
    bool addAt(int partition, const QString& app, const QString& path, bool folder, const QString& name)
    {
        // Partition and app reach the shortcut through the device, not through addBookMark's
        // arguments, so they must be set before the call. The device stays there afterwards, and
        // the next steps of a test start from that place.
        device.partition = partition;
        device.app = app;
        return pane->addBookMark(path, folder, name);
    }
    QModelIndex shortcutRow(int row) const { return pane->index(row, 0, at("Shortcuts")); }
    // Goes from the row to the key in its cell and from the key to the bookmark list. The payload
    // is dereferenced unchecked, so the row must be a shortcut's row.
    const QBBookmark* stored(const QModelIndex& row) const
    {
        return pane->bookmarks().find(*pane->cell(row)->payload<QBBookmark::Key>());
    }
};

TEST_F(Shortcuts, TheSamePathInTwoAppsIsTwoShortcutsThatOutliveTheProgram)
{
    makePane();
    ASSERT_TRUE(addAt(3, "com.a", "/Documents", true, "Docs A"));
    ASSERT_TRUE(addAt(3, "com.b", "/Documents", true, "Docs B"));
    ASSERT_TRUE(addAt(1, "", "/Documents", true, "Docs media"));
    EXPECT_EQ(childTitles("Shortcuts"), (QStringList{"Docs A", "Docs B", "Docs media"}));
    // Positions count from 0 in the order of adding, so the third shortcut has 2.
    EXPECT_EQ(stored(at("Shortcuts/Docs media"))->thePosition, 2);

    const QVariantMap saved = defaults.dictionaryForKey("bookmarks");
    // The saved key is partition, app and path joined by colons; an empty app leaves two colons
    // together. QVariantMap sorts its keys, which is why the shortcut added last comes first here.
    EXPECT_EQ(saved.keys(), (QStringList{"1::/Documents", "3:com.a:/Documents", "3:com.b:/Documents"}));
    EXPECT_EQ(saved.value("3:com.b:/Documents").toMap(), (QVariantMap{{"BookMarkName", "Docs B"},
                                                                      {"BookMarkOnPartition", qint64(3)},
                                                                      {"BookMarkPosition", quint64(1)},
                                                                      {"forApp", "com.b"},
                                                                      {"directory", true}}));

    // Adding at a place already saved renames it rather than adding another.
    ASSERT_TRUE(addAt(3, "com.b", "/Documents", true, "B's files"));
    EXPECT_EQ(childTitles("Shortcuts"), (QStringList{"B's files", "Docs A", "Docs media"}));
    // Adding again gives the shortcut the next position, 3, instead of keeping its old 1.
    EXPECT_EQ(stored(at("Shortcuts/B's files"))->thePosition, 3);

    // The next start reads them back.
    makePane();
    EXPECT_EQ(childTitles("Shortcuts"), (QStringList{"B's files", "Docs A", "Docs media"}));
    EXPECT_EQ(stored(at("Shortcuts/Docs A"))->theApplication, "com.a");
    // Positions come back as they were saved, in title order.
    EXPECT_EQ(stored(at("Shortcuts/B's files"))->thePosition, 0);
    // Before the restart "B's files" had position 3 and now has 0, so a position must not be
    // relied on across runs. "Docs media" is third by title as well and still has 2.
    EXPECT_EQ(stored(at("Shortcuts/Docs media"))->thePosition, 2);
}

TEST_F(Shortcuts, RenameAndDeleteActOnTheShortcutOfTheRow)
{
    makePane();
    addAt(3, "com.a", "/Documents", true, "Docs");
    addAt(3, "com.b", "/Documents", true, "Docs");
    // The key holds no title, so it still finds this shortcut after the rename below.
    const QBBookmark::Key second = stored(shortcutRow(1))->key();

    select("Shortcuts/Docs");
    // Both shortcuts are titled "Docs", so a title path can't tell them apart; the row index picks
    // the second one.
    outline.selectItem(shortcutRow(1));
    pane->editBookMark("Work");
    EXPECT_EQ(childTitles("Shortcuts"), (QStringList{"Docs", "Work"}));
    EXPECT_EQ(pane->bookmarks().find(second)->theTitle, "Work");
    // The renamed row stays selected.
    EXPECT_EQ(selectedTitle(), "Work");

    // Backspace in the pane deletes the selected shortcut, the one of its row.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(&tree, &backspace);
    EXPECT_EQ(pane->bookmarks().find(second), nullptr);
    ASSERT_EQ(pane->bookmarks().bookMarksArray().size(), 1u);
    EXPECT_EQ(pane->bookmarks().bookMarksArray().front().theApplication, "com.a");
    EXPECT_EQ(defaults.dictionaryForKey("bookmarks").keys(), QStringList{"3:com.a:/Documents"});

    // On any other row it does nothing.
    select("File System/Media");
    // sendEvent delivers at once and doesn't take ownership, so the same event object can be sent
    // a second time.
    QCoreApplication::sendEvent(&tree, &backspace);
    EXPECT_EQ(pane->bookmarks().bookMarksArray().size(), 1u);
}

TEST_F(Shortcuts, DeletingAShortcutRunsTheDispatcherForTheRowSelectedAfter)
{
    makePane();
    // The targets have to exist on the device, or opening one would raise the invalid shortcut
    // alert.
    device.folderPaths << "/Books"
                       << "/Music";
    struct Case {
        const char* what;
        QString selectedBefore;
        QString selectedAfter; // "" nothing
        QString placeOpened;   // "" none
    };
    const Case cases[] = {
        // The selection moves on to the next shortcut, which opens.
        {"the selected shortcut", "Shortcuts/Books", "Tunes", "Tunes"},
        // The row still selected is dispatched again.
        {"another row selected", "File System/Media", "Media", "Media"},
    };
    // The cases share one pane. "Tunes" is left over from the first round, and adding "/Music"
    // again replaces it without a duplicate, so each round starts with the same two shortcuts.
    for (const Case& c : cases) {
        addAt(1, "", "/Books", true, "Books");
        addAt(1, "", "/Music", true, "Tunes");
        select(c.selectedBefore);
        // Counted after the selection above, because selecting a row opens it and would otherwise
        // be included in the difference.
        const std::size_t places = device.places.size();
        const qsizetype searches = library.searches.size();
        pane->deleteBookMark(stored(at("Shortcuts/Books"))->key());
        EXPECT_EQ(childTitles("Shortcuts"), QStringList{"Tunes"}) << c.what;
        EXPECT_EQ(selectedTitle(), c.selectedAfter) << c.what;
        // Once.
        EXPECT_EQ(library.searches.size(), searches + 1) << c.what;
        if (c.placeOpened.isEmpty()) {
            EXPECT_EQ(device.places.size(), places) << c.what;
        } else {
            // ASSERT leaves the test if no place was added; back() would otherwise show the place
            // opened by the earlier selection.
            ASSERT_EQ(device.places.size(), places + 1) << c.what;
            EXPECT_EQ(device.places.back().title, c.placeOpened) << c.what;
        }
    }
}

TEST_F(Shortcuts, OpeningAShortcutSwitchesPlaceUnlessAlreadyThere)
{
    makePane();
    device.folderPaths << "/Books/Novels";
    addAt(1, "", "/Books/Novels", true, "Novels");
    addAt(2, "", "/Books/Novels", true, "Root novels");
    select("File System/Media");

    select("Shortcuts/Novels");
    ASSERT_TRUE(device.places.back().shortcut);
    EXPECT_EQ(device.places.back().shortcut->thePath, "/Books/Novels");
    EXPECT_EQ(device.path, "/Books/Novels");
    // The columns get only the last path component with a leading slash, while the device's path
    // is the whole folder.
    EXPECT_EQ(columns.paths.back(), "/Novels");
    EXPECT_TRUE(pane->isBookMark());
    // The newest entry comes first in the history.
    EXPECT_EQ(historyTitles(), (QStringList{"Novels", "Media"}));

    struct Case {
        const char* what;
        int partition;
        QString path;
        bool switches;
    };
    // Being there means the same partition, with 0 counting as 1, and a path equal to the target
    // or below it. "/Books/NovelsOld" begins with the text "/Books/Novels", but the next character
    // is "O" and not a slash, so it is a different folder and the place switches.
    const Case cases[] = {
        {"at the folder", 1, "/Books/Novels", false},
        {"inside it", 1, "/Books/Novels/Old", false},
        {"the product folder is the media partition", 0, "/Books/Novels", false},
        {"a folder whose name only starts alike", 1, "/Books/NovelsOld", true},
        {"a folder that holds it", 1, "/Books", true},
        {"the same path on the root file system", 2, "/Books/Novels", true},
    };
    for (const Case& c : cases) {
        select("File System/Media");
        // Set by hand after Media is selected, since opening a row moves the device itself and
        // would overwrite these values.
        device.partition = c.partition;
        device.path = c.path;
        const std::size_t places = device.places.size();
        select("Shortcuts/Novels");
        EXPECT_EQ(device.places.size(), places + (c.switches ? 1 : 0)) << c.what;
        // Without a switch no history entry is added, so Media stays on top. value(0) gives an
        // empty string for an empty list, where indexing would be out of range.
        EXPECT_EQ(historyTitles().value(0), c.switches ? "Novels" : "Media") << c.what;
        EXPECT_TRUE(pane->isBookMark()) << c.what;
    }
    EXPECT_TRUE(presenter.shown.empty());

    // Whether it switches or not, a target that is gone is reported; the shortcut stays.
    device.folderPaths.removeAll("/Books/Novels");
    select("File System/Media");
    select("Shortcuts/Novels");
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown.front().messageText, "Shortcut");
    EXPECT_EQ(presenter.shown.front().informativeText, "This Shortcut is invalid, it's path doesn't exist.");
    EXPECT_EQ(childTitles("Shortcuts").size(), 2);
}

TEST_F(Shortcuts, AnAppShortcutOpensThatAppsContainer)
{
    makePane();
    device.filePaths << "/Documents/report.pdf";
    addAt(3, "com.b", "/Documents/report.pdf", false, "Report");
    // Adding left the device in com.b. Moving to com.a first means that opening the shortcut has
    // to change the app back.
    select("Apps/Alpha");
    EXPECT_EQ(device.app, "com.a");

    select("Shortcuts/Report");
    EXPECT_EQ(device.partition, 3);
    EXPECT_EQ(device.app, "com.b");
    // For a file the device goes to the folder that holds it, and the columns get the file's name.
    EXPECT_EQ(device.path, "/Documents");
    EXPECT_EQ(columns.paths.back(), "/report.pdf");
    EXPECT_TRUE(presenter.shown.empty());

    // Being in another app's "/Documents" is not being at this shortcut.
    select("Apps/Alpha");
    const std::size_t places = device.places.size();
    select("Shortcuts/Report");
    EXPECT_EQ(device.places.size(), places + 1);
}

TEST_F(Shortcuts, TheKindIsTheOneRecordedWhenAdded)
{
    makePane();
    addAt(1, "", "/notes.txt", false, "Notes file");
    addAt(1, "", "/DCIM", true, "Camera");
    EXPECT_EQ(at("Shortcuts/Notes file").data(FileTypeRole).toString(), "txt");
    EXPECT_EQ(at("Shortcuts/Camera").data(ImageNameRole).toString(), "FolderForOutline");

    // Another place may call the path a folder now: the shortcut is still a file.
    device.folderPaths << "/notes.txt";
    // The path is now listed both as a folder and as a file, so only the recorded kind can decide
    // how the rebuilt pane treats it.
    device.filePaths << "/notes.txt";
    makePane();
    EXPECT_EQ(at("Shortcuts/Notes file").data(FileTypeRole).toString(), "txt");
    select("Shortcuts/Notes file");
    EXPECT_TRUE(presenter.shown.empty());
    // "/" is the folder holding the file; opened as a folder, the path would have been
    // "/notes.txt".
    EXPECT_EQ(device.path, "/");
}

TEST_F(Shortcuts, AFailedAddIsShown)
{
    makePane();
    // Two ways to fail: partition 7 is refused, and so is partition 3 when the app is empty. Each
    // gives its own alert and adds no row.
    EXPECT_FALSE(addAt(7, "", "/notes.txt", false, "From the notes viewer"));
    EXPECT_FALSE(addAt(3, "", "/Documents", true, "No app known"));
    settle();
    EXPECT_EQ(alertTitles(), (QStringList{"Add Shortcut", "Add Shortcut"}));
    EXPECT_TRUE(childTitles("Shortcuts").isEmpty());
    QFile log(logs.logsFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Error in addBookMark forPath withName"));
}

TEST_F(Shortcuts, ASaveThatFailsIsShown)
{
    // The blocker is an ordinary file, so nothing can be created beneath it and saving fails
    // whatever the user's permissions are.
    const std::string blocker = temp.write("blocker", "");
    platform::UserDefaults unwritable(blocker + "/Quenbar.plist");
    // Assigning to pane destroys any earlier data source, so the view has to let go of it first.
    outline.setDataSource(nullptr);
    // Built by hand because this pane has to save to the unwritable defaults.
    pane = std::make_unique<QBOutlineViewDataSourceForiOS>(QBOutlineViewDataSourceForiOS::Services{device,
                                                                                                   outline,
                                                                                                   columns,
                                                                                                   window,
                                                                                                   unwritable,
                                                                                                   dispatcher,
                                                                                                   alertManager,
                                                                                                   failures,
                                                                                                   opener,
                                                                                                   {},
                                                                                                   nullptr,
                                                                                                   nullptr,
                                                                                                   nullptr,
                                                                                                   nullptr});
    outline.setDataSource(pane.get());
    outline.reloadData();
    addAt(1, "", "/DCIM", true, "Camera");
    settle();
    EXPECT_EQ(alertTitles(), QStringList{"Add Shortcut"});
    // It is there for this run.
    EXPECT_EQ(childTitles("Shortcuts"), QStringList{"Camera"});
}

TEST_F(Shortcuts, BrowserRowsDroppedOnShortcutsAreAdded)
{
    makePane();
    QMimeData data;
    data.setData(DeviceItemsMimeData::kMimeType,
                 DeviceItemsMimeData::encode({{"/DCIM/IMG_1.JPG", false}, {"/Books", true}, {"/c.txt", false}}));
    const QModelIndex shortcuts = at("Shortcuts");
    // In Qt, row and column -1 mean a drop on the parent item itself, while 0, 0 means a place
    // among its children, which is refused.
    EXPECT_TRUE(pane->canDropMimeData(&data, Qt::LinkAction, -1, -1, shortcuts));
    EXPECT_FALSE(pane->canDropMimeData(&data, Qt::LinkAction, 0, 0, shortcuts));
    EXPECT_FALSE(pane->canDropMimeData(&data, Qt::LinkAction, -1, -1, at("Data")));
    EXPECT_TRUE(pane->flags(shortcuts) & Qt::ItemIsDropEnabled);
    window.showView(QBView::Sms);
    EXPECT_FALSE(pane->canDropMimeData(&data, Qt::LinkAction, -1, -1, shortcuts));
    window.showView(QBView::Browser);

    ASSERT_TRUE(pane->dropMimeData(&data, Qt::LinkAction, -1, -1, shortcuts));
    // Each title is the last path component. The order ignores case: by character codes
    // "IMG_1.JPG" would come before "c.txt".
    EXPECT_EQ(childTitles("Shortcuts"), (QStringList{"Books", "c.txt", "IMG_1.JPG"}));
    EXPECT_TRUE(stored(at("Shortcuts/Books"))->isDirectoryBook);
    EXPECT_FALSE(stored(at("Shortcuts/c.txt"))->isDirectoryBook);
    EXPECT_FALSE(pane->canDropMimeData(&data, Qt::LinkAction, -1, -1, at("Shortcuts/Books")));

    QMimeData empty;
    empty.setData(DeviceItemsMimeData::kMimeType, DeviceItemsMimeData::encode({}));
    EXPECT_FALSE(pane->dropMimeData(&empty, Qt::LinkAction, -1, -1, shortcuts));
}

TEST_F(Shortcuts, ADragFromTheBrowserIsFollowedFromWhereverItEntersThePane)
{
    makePane();
    tree.resize(200, 400);
    tree.show();
    // The tree must be shown and laid out before visualRect can give real positions.
    QCoreApplication::processEvents();
    QMimeData data;
    data.setData(DeviceItemsMimeData::kMimeType, DeviceItemsMimeData::encode({{"/Books", true}}));
    // The browser's drags propose a copy, as other applications take copies.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const QPoint onData = tree.visualRect(at("Data")).center();
    const QPoint onShortcuts = tree.visualRect(at("Shortcuts")).center();

    // Data refuses the drop itself, yet the enter must be accepted there: Qt sends no move events
    // to a widget that ignored the enter, so Shortcuts could never be reached. Events go to the
    // viewport because visualRect uses its coordinates.
    QDragEnterEvent enter(onData, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(onShortcuts, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(onShortcuts, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(childTitles("Shortcuts"), QStringList{"Books"});
}

} // namespace
