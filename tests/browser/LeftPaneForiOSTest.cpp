/*
 * Drives the left pane of a connected device and checks the rows it shows, what a selection opens
 * and how a selection is undone. A test calls makePane(), which builds the pane from what the
 * fixture's device and library hold then, and acts on it by select(), click(), the tree or real
 * mouse events. It reads the effects from recording objects such as device.places, columns, media
 * and window, with settle() in between where the effect comes later. Rows are named by paths of
 * titles such as "Data/Notes". The history lists the newest selection first, and a cancel goes
 * back along it.
 */
#include "LeftPaneFixture.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace browsertest;

class LeftPaneForiOS : public ::testing::Test, public LeftPaneFixture {};

// Reads the image name from the pane's own role, which is apart from the picture under
// Qt::DecorationRole. A row without a name gives an empty string, since that is what an invalid
// variant converts to.
QString imageOf(const QModelIndex& item)
{
    return item.data(ImageNameRole).toString();
}

TEST_F(LeftPaneForiOS, RowsShowTheDeviceItsAppsLibraryAndFolders)
{
    makePane();
    struct Case {
        QString parent;
        QStringList children;
        QStringList images; // "" where the row draws an icon of its own
    };
    // The lists are compared in order, so the table also fixes the sorting. "notes" stands between
    // "Nodalix" and "Zed", which needs a comparison that ignores case: by character code the
    // lower-case "notes" would come after "Zed".
    const Case cases[] = {
        {"",
         {"USB Key", "Music & Video", "Photos", "Data", "Apps", "File System", "Shortcuts", "iCloud Apps"},
         {"usb-key_icon16", "iPod_Icon", "Photos", "Contents", "AppStore", "FolderForOutline", "Shortcut", "iCloud"}},
        {"File System", {"Media", "Camera Roll", "Root"}, {"FolderForOutline", "FolderForOutline", "FolderForOutline"}},
        {"Apps", {"Alpha", "Nodalix", "notes", "Zed"}, {"FolderForOutline", "nodalix_icon16", "FolderForOutline", ""}},
        {"Data",
         {"Contacts", "Notes", "Call History", "Messages", "Voicemail", "Voice Memos"},
         {"AddressBook", "NotesIcon", "CallHistory", "SMSIcon", "VoiceMailIcon", "VoiceMemoIcon"}},
        {"Photos", {"Camera Roll", "Photo Library"}, {"CameraRoll", "Photos"}},
        {"iCloud Apps", {"Alpha", "zeta"}, {"", ""}},
        {"Music & Video", {}, {}}, // the library is not loaded yet
        {"Shortcuts", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(childTitles(c.parent), c.children) << c.parent.toStdString();
        // The empty path stands for the invisible root, whose index is the invalid QModelIndex, so
        // at() is asked for real rows alone.
        const QModelIndex parent = c.parent.isEmpty() ? QModelIndex() : at(c.parent);
        QStringList images;
        for (int row = 0; row < pane->rowCount(parent); ++row)
            images << imageOf(pane->index(row, 0, parent));
        EXPECT_EQ(images, c.images) << c.parent.toStdString();
    }
    // "Zed" has no image name in the table above, so its icon has to come as a picture under the
    // decoration role.
    EXPECT_FALSE(at("Apps/Zed").data(Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_EQ(at("iCloud Apps/Alpha").data(Qt::DisplayRole).toString(), "Alpha");

    // Every section is a header that expands, but the product folder is a row of its own.
    for (const QString& title : childTitles("")) {
        // One value is expected of both the group role and hasChildren(). "Shortcuts" has no rows
        // in the table above and must still answer true to both, or the view would give it no
        // arrow. "USB Key" answers false to both.
        const bool header = title != "USB Key";
        EXPECT_EQ(at(title).data(GroupRole).toBool(), header) << title.toStdString();
        EXPECT_EQ(pane->hasChildren(at(title)), header) << title.toStdString();
    }

    // Once the library is in, its playlists show, with the user's under "Playlists".
    library.loaded = true;
    // The pane takes up the library's new state on a reload. The rows checked above were built
    // while it was not loaded, which left "Music & Video" without children.
    pane->reloadData();
    EXPECT_EQ(childTitles("Music & Video"), (QStringList{"Music", "Movies", "Playlists", "Genius"}));
    EXPECT_EQ(childTitles("Music & Video/Playlists"), (QStringList{"Road", "Top Rated"}));
    // The image follows the kind of playlist and not its place in the tree: "Top Rated" lies
    // beside "Road" under "Playlists" but shares the smart image with "Genius", one level higher.
    EXPECT_EQ(imageOf(at("Music & Video/Genius")), "ipod-smart-playlist_icon16");
    EXPECT_EQ(imageOf(at("Music & Video/Playlists/Road")), "ipod-user-playlist_icon16");
    EXPECT_EQ(imageOf(at("Music & Video/Playlists/Top Rated")), "ipod-smart-playlist_icon16");

    // Without "File System" in the device's groups, the section is not there.
    device.parentContent.removeAll("File System");
    // The groups are read anew on each reload, so a section can go while the pane lives. The other
    // seven keep their order.
    pane->reloadData();
    EXPECT_EQ(childTitles(""),
              (QStringList{"USB Key", "Music & Video", "Photos", "Data", "Apps", "Shortcuts", "iCloud Apps"}));
    // A section that is not shown gives an invalid index instead of an error, so callers have to
    // test isValid() before they use it.
    EXPECT_FALSE(pane->sectionItem(LeftPaneSection::FileSystem).isValid());
}

// sharedInstance() hands out the pane that was made first and makes none itself. It lasts as long
// as that pane does, and afterwards a call throws std::logic_error.
TEST_F(LeftPaneForiOS, TheFirstPaneMadeIsTheSharedOne)
{
    makePane();
    EXPECT_EQ(&QBOutlineViewDataSourceForiOS::sharedInstance(), pane.get());
    // The outline lets go of the pane before the pane is destroyed, as it would otherwise keep a
    // pointer to a dead data source.
    outline.setDataSource(nullptr);
    pane.reset();
    EXPECT_THROW(QBOutlineViewDataSourceForiOS::sharedInstance(), std::logic_error);
}

TEST_F(LeftPaneForiOS, SectionsExpandOnClickAndCollapsingMovesTheSelection)
{
    // The apps go before the pane is built, so that "Apps" is there as a section with no rows for
    // the second click below.
    device.apps.clear();
    makePane();

    click(at("Data"));
    EXPECT_TRUE(outline.isItemExpanded(at("Data")));
    // A click on a header opens the section and hands the selection to its first row. "Contacts"
    // is row 0 of "Data".
    EXPECT_EQ(selectedTitle(), "Contacts");

    // A section without rows opens and the selection stays.
    click(at("Apps"));
    EXPECT_TRUE(outline.isItemExpanded(at("Apps")));
    EXPECT_EQ(selectedTitle(), "Contacts");

    // The media library is read when its section first opens.
    click(at("Music & Video"));
    EXPECT_EQ(library.detections, 1);
    library.loaded = true;
    pane->reloadData();
    tree.collapse(at("Music & Video"));
    tree.expand(at("Music & Video"));
    // The count stays at 1 through a reload, a collapse and another expansion: reading the library
    // belongs to the first opening and not to each one.
    EXPECT_EQ(library.detections, 1);

    EXPECT_FALSE(pane->shouldSelectItem(at("Music & Video/Playlists")));
    select("Music & Video/Playlists/Road");
    tree.collapse(at("Music & Video/Playlists"));
    // When a collapse hides the selected row, the selection needs a new home. "Playlists" itself
    // cannot be selected, as checked above, so it goes to "Music", the first row of the section
    // around it.
    EXPECT_EQ(selectedTitle(), "Music");

    select("Data/Notes");
    tree.collapse(at("Data"));
    // Here the closed row is a section header, which takes no selection either and has no section
    // around it. The selection goes to the first row of the whole pane.
    EXPECT_EQ(selectedTitle(), "USB Key");

    // Opening Photos starts the photo import and shows its view.
    click(at("Photos"));
    settle();
    EXPECT_EQ(photos.loads, 1);
    EXPECT_EQ(window.currentView(), QBView::Camera);
    // "Camera Roll" is the first row of "Photos", so the opening click selects it as it does in
    // "Data", and the view changes to the camera with it.
    EXPECT_EQ(selectedTitle(), "Camera Roll");
}

TEST_F(LeftPaneForiOS, ClicksAndKeysReachThePaneThroughTheView)
{
    makePane();
    tree.resize(300, 600);
    tree.show();
    // The clicks below aim at rectangles from visualRect(), which are right once the view is on
    // screen and laid out. Without the wait they could miss their rows.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(at("Data")).center());
    EXPECT_TRUE(tree.isExpanded(at("Data")));
    EXPECT_EQ(selectedTitle(), "Contacts");

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(at("Data/Notes")).center());
    EXPECT_EQ(selectedTitle(), "Notes");

    // No keyboard navigation.
    QTest::keyClick(&tree, Qt::Key_Down);
    // Were the key handled, the selection would now be on "Call History", the row below "Notes".
    EXPECT_EQ(selectedTitle(), "Notes");

    // The arrow of a section closes it without selecting anything.
    const QRect data = tree.visualRect(at("Data"));
    // visualRect() covers the item without the indentation in front of it, where the arrow is
    // drawn. A point 8 pixels left of the rectangle therefore hits the arrow and not the title.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(data.left() - 8, data.center().y()));
    EXPECT_FALSE(tree.isExpanded(at("Data")));
}

TEST_F(LeftPaneForiOS, ARightClickSelectsOnlyTheRowItself)
{
    // Set before makePane(), so that the first build already has the "Playlists" row that one of
    // the cases needs.
    library.loaded = true;
    makePane();
    tree.resize(300, 900);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    outline.expandItem(at("File System"));
    outline.expandItem(at("Music & Video"));
    struct Case {
        QString row;
        QString selected; // afterwards
        bool opensPlace;
    };
    // The cases run in this order and share one selection. "Root" from the first case has to
    // outlast the three rows that refuse a right click, until "USB Key" takes over.
    const Case cases[] = {
        {"File System/Root", "Root", true},
        // A section header neither opens nor hands the selection on.
        {"Data", "Root", false},
        {"Music & Video", "Root", false},
        // A row a click cannot select either.
        {"Music & Video/Playlists", "Root", false},
        {"USB Key", "USB Key", true},
    };
    for (const Case& c : cases) {
        const std::size_t places = device.places.size();
        // The signal is emitted by hand with a position in the viewport, as the view would do it.
        // The receiver has to find the row from that position, because no row comes with the
        // signal.
        Q_EMIT tree.customContextMenuRequested(tree.visualRect(at(c.row)).center());
        const std::string what = c.row.toStdString();
        EXPECT_EQ(selectedTitle(), c.selected) << what;
        EXPECT_EQ(device.places.size(), places + (c.opensPlace ? 1 : 0)) << what;
    }
    // A right click on a closed header must not work like a left click, which opens the section
    // and selects its first row.
    EXPECT_FALSE(tree.isExpanded(at("Data")));
    EXPECT_FALSE(tree.isExpanded(at("Music & Video/Playlists")));
}

TEST_F(LeftPaneForiOS, EachRowOpensItsPlaceOrView)
{
    library.loaded = true;
    makePane();
    for (const QString& section : childTitles(""))
        outline.expandItem(at(section));
    // Opening the sections sets off work of its own, such as the photo import and its view. It has
    // to end here, or it would be counted with the first selection in the loop below.
    settle();
    struct Case {
        QString row;
        QString placeGroup; // "-": no place is opened
        int partition;      // afterwards
        std::optional<QBView> view;
        int saves;
        bool recorded;
        QString bundle;
    };
    // The partition is what the device is left with after the case, so it can come from an earlier
    // row. "iCloud Apps/Alpha" expects 10 because the playlist before it left 10 and the row
    // itself does not touch the device. "USB Key" opens a place whose group is the empty string,
    // hence "-" for none.
    const Case cases[] = {
        {"USB Key", "", 0, {}, 0, true, ""},
        {"File System/Media", "File System", 1, {}, 0, true, ""},
        {"File System/Root", "File System", 2, {}, 0, true, ""},
        {"Apps/Alpha", "Apps", 3, {}, 0, true, "com.a"},
        {"Data/Notes", "Data", 7, {}, 0, true, ""},
        {"Photos/Photo Library", "Photos", 1, {}, 0, true, ""},
        {"Photos/Camera Roll", "-", 11, QBView::Camera, 1, true, ""},
        {"Music & Video/Music", "-", 10, QBView::IPod, 1, true, ""},
        {"Music & Video/Playlists/Road", "-", 10, QBView::IPod, 1, true, ""},
        {"iCloud Apps/Alpha", "-", 10, {}, 0, false, ""},
    };
    for (const Case& c : cases) {
        const std::size_t placesBefore = device.places.size();
        const int loadsBefore = columns.columnZeroLoads;
        const int savesBefore = saves;
        const QStringList historyBefore = historyTitles();
        const qsizetype searchesBefore = library.searches.size();
        // Each case starts in the browser view, so that a view expected below was brought up by
        // this row and not left by the one before. A case without a view expects the browser to
        // stay.
        window.showView(QBView::Browser);
        select(c.row);
        settle();
        const std::string what = c.row.toStdString();
        // Each selection makes one more search, also where no place is opened.
        EXPECT_EQ(library.searches.size(), searchesBefore + 1) << what;
        if (c.placeGroup == "-") {
            EXPECT_EQ(device.places.size(), placesBefore) << what;
        } else {
            // A failure ends the test here, since the lines below read places.back(), which would
            // then be the place of an earlier case.
            ASSERT_EQ(device.places.size(), placesBefore + 1) << what;
            EXPECT_EQ(device.places.back().group, c.placeGroup) << what;
            // The last part of the path is the row's title: "File System/Media" gives "Media".
            EXPECT_EQ(device.places.back().title, c.row.section('/', -1)) << what;
            EXPECT_EQ(device.places.back().bundleIdentifier, c.bundle) << what;
            EXPECT_EQ(columns.columnZeroLoads, loadsBefore + 1) << what;
            EXPECT_FALSE(pane->isBookMark()) << what;
        }
        EXPECT_EQ(device.partition, c.partition) << what;
        EXPECT_EQ(window.currentView(), c.view.value_or(QBView::Browser)) << what;
        EXPECT_EQ(saves, savesBefore + c.saves) << what;
        // Entry 0 is the newest one, and value() gives an empty string when there is none. The
        // iCloud row is not recorded, so after it the top entry must still be "Road".
        EXPECT_EQ(historyTitles().value(0), c.recorded ? c.row.section('/', -1) : historyBefore.value(0)) << what;
    }
    EXPECT_EQ(media.shown, (QStringList{"Music", "Road"}));
    EXPECT_EQ(workspace.opened, (QStringList{"/home/u/iCloud/Alpha"}));
    EXPECT_EQ(alertTitles(), (QStringList{"Open in File Manager"}));
}

TEST_F(LeftPaneForiOS, WithoutADeviceOnlyTheSearchIsCleared)
{
    makePane();
    // The device goes after the pane was built, so the row is still there to select. The selection
    // then stops short of opening a place but has already cleared the search.
    device.connected = false;
    select("File System/Media");
    EXPECT_TRUE(device.places.empty());
    EXPECT_EQ(library.searches, QStringList{QString()});
    EXPECT_EQ(media.fieldClears, 1);
}

TEST_F(LeftPaneForiOS, AFailingSelectionIsShownAndLogged)
{
    makePane();
    // Opening a place now fails. The error must not come out of select(): it ends in an alert and
    // in the log, where the text names the method it happened in.
    device.failPlaces = true;
    select("File System/Media");
    settle();
    EXPECT_EQ(alertTitles(), QStringList{"Left Pane Selection Error"});
    QFile log(logs.logsFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Error in outlineViewSelectionDidChange"));
}

TEST_F(LeftPaneForiOS, CancellingReturnsToThePreviousRowAndItsPlaceWhereverItIsNow)
{
    makePane();
    select("File System/Camera Roll");
    select("Data/Messages");
    EXPECT_EQ(historyTitles(), (QStringList{"Messages", "Camera Roll"}));
    // "Messages" leaves the device on partition 4, so the partition 1 expected after the cancel
    // proves that the device was moved back.
    ASSERT_EQ(device.partition, 4);

    // Rows above both move, and the section closes: the history still knows the rows.
    outline.expandItem(at("Music & Video"));
    outline.expandItem(at("Apps"));
    tree.collapse(at("File System"));
    const std::size_t places = device.places.size();
    pane->cancelLeftPaneSelection();
    EXPECT_TRUE(tree.isExpanded(at("File System")));
    EXPECT_EQ(selectedTitle(), "Camera Roll");
    // The row's place comes back with it, without opening it again (no second warning).
    EXPECT_EQ(device.places.size(), places);
    // The way back is a single return call, apart from device.places, which lists openings.
    EXPECT_EQ(device.returns, std::vector<int>{1});
    EXPECT_EQ(device.partition, 1);
    EXPECT_EQ(device.path, "/DCIM");
    // The cancelled row leaves the history, so the next cancel cannot lead to it.
    EXPECT_EQ(historyTitles(), QStringList{"Camera Roll"});

    // A data viewer already shown is selected again without loading it.
    select("Data/Messages");
    select("Data/Notes");
    // The device goes from partition 4 for "Messages" to 7 for "Notes" and back to 4. "Notes"
    // stays the last opened place, which shows that "Messages" was not opened a second time.
    pane->cancelLeftPaneSelection();
    EXPECT_EQ(selectedTitle(), "Messages");
    EXPECT_EQ(device.places.back().title, "Notes");
    EXPECT_EQ(device.partition, 4);
    // "Camera Roll", selected before these two, is no longer in the history, so one more cancel
    // would not get back to it.
    EXPECT_EQ(historyTitles(), QStringList{"Messages"});

    // A later selection is dispatched as usual again.
    select("File System/Root");
    EXPECT_EQ(device.places.back().title, "Root");
    EXPECT_EQ(historyTitles(), (QStringList{"Root", "Messages"}));
}

TEST_F(LeftPaneForiOS, ARefusedRowLeavesTheBrowserOnThePlaceShown)
{
    makePane();
    select("File System/Camera Roll");
    const int columnZeroLoads = columns.columnZeroLoads;
    // The hook cancels while the selection of "Root" is still being handled, so the pane has to
    // bear a selection change inside another one. Returning true tells the device to refuse the
    // place.
    device.refuse = [this](const LeftPanePlace&) {
        pane->cancelLeftPaneSelection();
        return true;
    };
    select("File System/Root");
    EXPECT_EQ(selectedTitle(), "Camera Roll");
    // The first column is loaded once the device has accepted a place. A refused one must not
    // reach it, or the browser would show "Root" under the selected "Camera Roll".
    EXPECT_EQ(columns.columnZeroLoads, columnZeroLoads);
    EXPECT_EQ(device.partition, 1);
    EXPECT_EQ(device.path, "/DCIM");
}

TEST_F(LeftPaneForiOS, WithoutThePhotoViewTheCameraRollIsRefusedAfterSayingSo)
{
    // Has to come before makePane(), which builds the pane with or without the photo view.
    withPhotos = false;
    makePane();
    select("File System/Media");
    QString selectedWhileAlerted;
    // Notes the selection at the moment the alert is up. The user must still see the refused row
    // then; the return to "Media" comes after the alert.
    presenter.onShown = [&] { selectedWhileAlerted = selectedTitle(); };
    select("Photos/Camera Roll");
    EXPECT_EQ(alertTitles(), QStringList{"Camera Roll"});
    EXPECT_EQ(selectedWhileAlerted, "Camera Roll");
    EXPECT_EQ(selectedTitle(), "Media");
    EXPECT_EQ(device.partition, 1);
    EXPECT_EQ(device.path, "/");
}

TEST_F(LeftPaneForiOS, CancellingTheOnlyPlaceHighlightsNoRowAndRefreshesLater)
{
    makePane();
    select("Data/Messages");
    const std::size_t places = device.places.size();
    pane->cancelLeftPaneSelection();
    // With one entry in the history there is no row to go back to, so the selection becomes empty
    // instead of falling on some other row.
    EXPECT_EQ(selectedTitle(), "");
    EXPECT_TRUE(historyTitles().isEmpty()) << historyTitles().join(",").toStdString();
    EXPECT_EQ(device.places.size(), places) << device.places.back().title.toStdString(); // nothing opened in its place
    // The refresh is due 1000 after the cancel: at 999 nothing has run, and one step more runs it
    // once.
    dispatcher.advance(999);
    EXPECT_EQ(refresh.refreshes, 0);
    dispatcher.advance(1);
    EXPECT_EQ(refresh.refreshes, 1);
}

} // namespace

TEST_F(LeftPaneForiOS, ARowOpensOnceItsSwitchEndsAndARefusalAfterAnOvertakenOneReturnsToThePlaceShown)
{
    makePane();
    select("File System/Camera Roll");
    const int columnZeroLoads = columns.columnZeroLoads;
    // From here on a switch stays open until endSwitch() is called with its number, counted from
    // 0: "Media" is 0, "Root" is 1, and the later "Media" is 2.
    device.holdSwitches = true;
    select("File System/Media");
    // The browser stays on the place shown until the device has answered.
    EXPECT_EQ(columns.columnZeroLoads, columnZeroLoads);
    select("File System/Root");

    // The later switch is refused; the one it overtook never ends.
    device.refuse = [this](const LeftPanePlace&) {
        pane->cancelLeftPaneSelection();
        return true;
    };
    device.endSwitch(1);
    // The return goes to "Camera Roll" although "Media" was selected in between. Its switch never
    // ended, so the browser never showed it and it is no place to return to.
    EXPECT_EQ(selectedTitle(), "Camera Roll");
    EXPECT_EQ(device.returns, std::vector<int>{1});
    EXPECT_EQ(device.path, "/DCIM");
    EXPECT_EQ(historyTitles(), QStringList{"Camera Roll"});
    EXPECT_EQ(columns.columnZeroLoads, columnZeroLoads);

    // Without the hook the third switch is accepted, and the column that stayed untouched through
    // both earlier selections is loaded exactly once.
    device.refuse = nullptr;
    select("File System/Media");
    device.endSwitch(2);
    EXPECT_EQ(columns.columnZeroLoads, columnZeroLoads + 1);
    EXPECT_EQ(device.path, "/");
    EXPECT_EQ(historyTitles(), (QStringList{"Media", "Camera Roll"}));
}
