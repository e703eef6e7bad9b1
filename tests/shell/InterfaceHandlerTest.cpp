/*
 * Drives a QBInterfaceHandler with no window behind it, against doubles for the device, left pane,
 * media library, viewers, sounds and workspace. A test sets the public fields of the doubles,
 * calls the handler, then compares the handler's menu, toolbar, sheet and status state, or what
 * the doubles wrote down. Delayed work runs on a manual dispatcher that the tests advance by hand,
 * so a state can be checked one step before it is due and again when it is. Changing the view
 * takes effect at once, but the toolbar items follow only after 300 on that clock, which is why
 * most view tests go through show().
 */
#include "shell/QBInterfaceHandler.h"
#include "uibase/DeviceStatusSource.h"
#include "uibase/LeftPaneControl.h"
#include "uibase/QBLogsManager.h"

#include "support/InterfaceHandlerServices.h"
#include "support/ManualDispatcher.h"
#include "support/QtPrinters.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TempDir.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/PlistVariant.h"
#include "platform/SoundPlayer.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "uibase/NoMediaLibrary.h"
#include "viewers/QBPersonalDataViewer.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <vector>

namespace {

using MenuItem = QBInterfaceHandler::MenuItem;

// Starts disconnected on partition 1, and the tests switch the fields directly. Partition 3 stands
// for an app's container in the status line test, where the handler is expected to make no size
// request.
class FakeDevice : public DeviceStatusSource {
public:
    bool isDeviceConnected() const override { return connected; }
    QString getDeviceName() const override { return QStringLiteral("Ada's iPhone"); }
    int rootPartition() const override { return partition; }
    // Kept until the test answers, as a worker would later.
    void readPartitionSize(std::function<void(const QString&)> done) override
    {
        // The index is the order of asking, so sizeRequests[0] is the oldest. Answering removes
        // nothing, which makes size() the count of requests made so far and lets a test answer out
        // of order or after a disconnect.
        sizeRequests.push_back(std::move(done));
    }
    bool connected = false;
    int partition = 1;
    std::vector<std::function<void(const QString&)>> sizeRequests;
};

// Each call becomes one word in a single list, so one comparison checks which calls came, in what
// order, and that no others did.
class FakeLeftPane : public LeftPaneControl {
public:
    void installNoDeviceDataSource() override { calls << QStringLiteral("noDevice"); }
    void deselectAll() override { calls << QStringLiteral("deselect"); }
    void setRowsEnabled(bool enabled) override
    {
        calls << (enabled ? QStringLiteral("enable") : QStringLiteral("disable"));
    }
    QStringList calls;
};

// Overrides what the tests steer or observe and leaves the rest to NoMediaLibrary. The fixture
// installs it as the shared iPodHandler instance.
class RecordingMediaLibrary : public NoMediaLibrary {
public:
    bool currentlyLoading() const override { return loading; }
    bool doesARegularIpodExists() const override { return iPodPresent; }
    void searchForString(const QString& text) override { searches << text; }
    void enableiPodBrowserViewMenu(bool enable) override
    {
        // Throws before the assignment, so mediaMenu keeps its earlier value when the call fails.
        if (failMenu)
            throw std::runtime_error("menu gone");
        mediaMenu = enable;
    }
    bool loading = false;
    bool iPodPresent = false;
    bool failMenu = false;
    // Holds the last value passed in. It starts false, so false alone does not tell a call with
    // false from no call.
    bool mediaMenu = false;
    QStringList searches;
};

// The other overrides do nothing or return empty values, so a search is the only call that leaves
// a trace.
class RecordingViewer : public QBPersonalDataViewer {
public:
    void searchForString(const QString& text) override { searches << text; }
    void detachTables() override {}
    void attachTables() override {}
    void openRecords() override {}
    QString copyRequestTitle() const override { return QString(); }
    CopyQuestion copyQuestion() const override { return {}; }
    bool collectForCopy(CopyScope) override { return false; }
    void writeCollectedToFolder(const QString&) override {}
    QStringList searches;
};

class RecordingSounds : public platform::SoundPlayer {
public:
    bool play(const std::string& path) override
    {
        // Nothing is played or looked up; the full path is kept so that a test can compare how it
        // was put together.
        played.push_back(path);
        return true;
    }
    std::vector<std::string> played;
};

class FakeWorkspace : public platform::Workspace {
public:
    bool openURL(const QUrl&) override { return true; }
    bool openFile(const QString&) override { return true; }
    // Answers true for this one name only, so asking after another application gives false even
    // while playerRunning is set.
    bool isApplicationRunning(const QString& name) override { return playerRunning && name == QLatin1String("iTunes"); }
    bool playerRunning = false;
};

// Builds a fresh handler, preferences file and set of doubles for each test, with no device
// connected and the toolbar wanted.
class InterfaceHandlerTest : public ::testing::Test {
protected:
    InterfaceHandlerTest()
    {
        // The shared instance is static and outlives a test. It is set here, once the members
        // exist, and cleared in the destructor so that the next user does not reach a destroyed
        // media.
        iPodHandler::setSharedInstance(&media);
        // With this flag true the first showView ends in the Browser and then Help, whatever view
        // was asked for, so the view tests need it off.
        defaults.setBool(QStringLiteral("veryFirstLaunch"), false);
        defaults.setBool(QStringLiteral("showToolBar"), true);
        handler.setDeviceStatus(&device);
        handler.setLeftPane(&leftPane);
    }
    // The body runs before the members are destroyed, so the pointer is gone while media is still
    // alive.
    ~InterfaceHandlerTest() override { iPodHandler::setSharedInstance(nullptr); }

    // Shows a view and waits the full 300 until the toolbar items have followed. Call showView
    // directly to see the state in between.
    void show(QBView view)
    {
        handler.showView(view);
        dispatcher.advance(300);
    }

    // Stores the values as a property list at the place where the handler looks for the player's
    // preferences. Call it before awakeFromNib, which reads them.
    void writePlayerPreferences(const QVariantMap& values)
    {
        platform::PlistPtr node = platform::variantToPlist(values);
        const std::string file = temp.write(testsupport::kMediaPlayerPreferences, ""); // makes its folder
        // A failed ASSERT returns from this helper only, and needs it to return void; the calling
        // test would still go on.
        ASSERT_TRUE(SRVD::writePropertyListToFile(file.c_str(), node.get(), nullptr));
    }

    // The order of these members matters. temp comes first because defaults takes its path from
    // it, and handler last because its services are built from the members above. Destruction runs
    // backwards, so the handler goes before the things it was given.
    testsupport::TempDir temp;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ManualDispatcher dispatcher;
    testsupport::ScriptedAlertPresenter alerts;
    RecordingSounds sounds;
    FakeWorkspace workspace;
    RecordingMediaLibrary media;
    FakeDevice device;
    FakeLeftPane leftPane;
    QBInterfaceHandler handler{
        testsupport::interfaceHandlerServices(temp, defaults, dispatcher, alerts, sounds, workspace, "/res")};
};

// The lists are compared with their order, so an item that returns must return to its old place
// and not to the end.
const QStringList kAllItems = {
    "Refresh", "CopyToComputer", "CopyToDevice", "CreateFolder", "Delete", "Help", "NSToolbarFlexibleSpaceItem",
    "Search"};
// The full list without CopyToDevice, CreateFolder and Delete, the three that change a place on
// the device.
const QStringList kDataViewItems = {"Refresh", "CopyToComputer", "Help", "NSToolbarFlexibleSpaceItem", "Search"};

TEST_F(InterfaceHandlerTest, ToolbarItemsFollowTheView)
{
    // Goes from the full list to the short one, stays there for a second data view, then comes
    // back, so both removing and inserting are covered on one handler.
    show(QBView::Sms);
    EXPECT_EQ(handler.toolbarItems(), kDataViewItems);
    show(QBView::Notes); // already absent: nothing changes
    EXPECT_EQ(handler.toolbarItems(), kDataViewItems);
    show(QBView::Browser);
    EXPECT_EQ(handler.toolbarItems(), kAllItems);
    show(QBView::DetectionAlert); // other views leave the items alone
    EXPECT_EQ(handler.toolbarItems(), kAllItems);
    show(QBView::Help);
    // Help is checked by the enabled state and not by the list: all eight identifiers, the
    // flexible space among them, must report disabled.
    for (const QString& item : kAllItems)
        EXPECT_FALSE(handler.isToolbarItemEnabled(item)) << item.toStdString();
}

TEST_F(InterfaceHandlerTest, MenuAndSearchStatesPerView)
{
    struct Case {
        QBView view;
        bool placeMenus; // Get Info, New Folder, Add Shortcut, Rename, Delete
        bool copy;
        bool search;
        bool mediaMenu;
    };
    // The rows run in this order on one handler, so each must also undo the one before. Camera,
    // for instance, follows IPod and has to switch search and the media menu off again.
    const Case cases[] = {
        {QBView::Browser, true, true, false, false},     {QBView::Sms, false, true, true, false},
        {QBView::CallHistory, false, true, true, false}, {QBView::VoiceMail, false, true, true, false},
        {QBView::VoiceMemo, false, true, true, false},   {QBView::AddressBook, false, true, true, false},
        {QBView::Notes, false, true, true, false},       {QBView::IPod, false, false, true, true},
        {QBView::Camera, false, false, false, false},
    };
    for (const Case& c : cases) {
        show(c.view);
        const std::string name = "view " + std::to_string(int(c.view));
        for (MenuItem item :
             {MenuItem::GetInfo, MenuItem::NewFolder, MenuItem::AddShortCut, MenuItem::Rename, MenuItem::Delete})
            EXPECT_EQ(handler.isMenuEnabled(item), c.placeMenus) << name;
        // Select All here, and Refresh and CopyToComputer below, are expected on in every row, so
        // they have no column in the table.
        EXPECT_TRUE(handler.isMenuEnabled(MenuItem::SelectAll)) << name;
        EXPECT_EQ(handler.isMenuEnabled(MenuItem::Copy), c.copy) << name;
        EXPECT_EQ(handler.isToolbarItemEnabled(QStringLiteral("Search")), c.search) << name;
        EXPECT_EQ(media.mediaMenu, c.mediaMenu) << name;
        EXPECT_TRUE(handler.isToolbarItemEnabled(QStringLiteral("Refresh"))) << name;
        EXPECT_TRUE(handler.isToolbarItemEnabled(QStringLiteral("CopyToComputer"))) << name;
    }
    // The view asking for a device only takes the copy menu away.
    show(QBView::Browser);
    // Coming from the Browser matters: Copy and Rename are both on there, so Copy going off and
    // Rename staying on are both the doing of this view.
    show(QBView::DetectionAlert);
    EXPECT_FALSE(handler.isMenuEnabled(MenuItem::Copy));
    EXPECT_TRUE(handler.isMenuEnabled(MenuItem::Rename));
}

TEST_F(InterfaceHandlerTest, ToolbarStatesWaitForTheViewToSettle)
{
    // Calls showView and not show(), to look at the time before the delay has passed. The current
    // view has already changed while the items are still the old ones.
    handler.showView(QBView::Sms);
    EXPECT_EQ(handler.currentView(), QBView::Sms);
    EXPECT_EQ(handler.toolbarItems(), kAllItems);
    // 299 is one short of the delay, so the list is still full; the next step of 1 makes 300 and
    // the short list appears.
    dispatcher.advance(299);
    EXPECT_EQ(handler.toolbarItems(), kAllItems);
    dispatcher.advance(1);
    EXPECT_EQ(handler.toolbarItems(), kDataViewItems);
}

TEST_F(InterfaceHandlerTest, FirstLaunchShowsHelpOnce)
{
    // Undoes what the fixture set, so that the next showView counts as the very first.
    defaults.setBool(QStringLiteral("veryFirstLaunch"), true);
    handler.showView(QBView::Sms);
    // The request for Sms is not kept for later: the Browser shows now, and Help replaces it after
    // 500.
    EXPECT_EQ(handler.currentView(), QBView::Browser);
    dispatcher.advance(500);
    EXPECT_EQ(handler.currentView(), QBView::Help);
    EXPECT_EQ(leftPane.calls, QStringList{QStringLiteral("deselect")});
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("veryFirstLaunch")));
    // The flag was cleared above, so the same request now gets its view.
    handler.showView(QBView::Sms);
    EXPECT_EQ(handler.currentView(), QBView::Sms);
}

TEST_F(InterfaceHandlerTest, SearchGoesToTheShownView)
{
    RecordingViewer messages, contacts;
    handler.setViewer(QBView::Sms, &messages);
    handler.setViewer(QBView::AddressBook, &contacts);
    show(QBView::Sms);
    handler.controlTextDidChange(QStringLiteral("ada"));
    show(QBView::AddressBook);
    handler.controlTextDidChange(QStringLiteral("bo"));
    show(QBView::Browser);
    // No viewer is set for the Browser. Its text reaches the media library just as the IPod view's
    // does, although the Search item is off in the Browser.
    handler.controlTextDidChange(QStringLiteral("song"));
    show(QBView::IPod);
    handler.controlTextDidChange(QStringLiteral("s"));
    EXPECT_EQ(messages.searches, QStringList{QStringLiteral("ada")});
    EXPECT_EQ(contacts.searches, QStringList{QStringLiteral("bo")});
    EXPECT_EQ(media.searches, (QStringList{QStringLiteral("song"), QStringLiteral("s")}));
}

TEST_F(InterfaceHandlerTest, SplitPositionIsConstrained)
{
    struct Case {
        int proposed, window, expected;
    };
    // The rows fit a range from 150 up to the window width less 400, with the lower bound winning.
    // 600 in 900 is cut to 500; 300 in 500 would be cut to 100 but is raised to 150.
    const Case cases[] = {{100, 900, 150}, {600, 900, 500}, {300, 900, 300},
                          {150, 900, 150}, {300, 500, 150}, {-20, 300, 150}};
    for (const Case& c : cases)
        EXPECT_EQ(QBInterfaceHandler::constrainSplitPosition(c.proposed, c.window), c.expected)
            << c.proposed << " in " << c.window;
}

TEST_F(InterfaceHandlerTest, LeftPaneOpensAndCloses)
{
    QList<int> requested;
    QObject::connect(&handler, &QBInterfaceHandler::splitRequested, [&](int width) { requested << width; });
    handler.setLeftPaneWidth(0);
    EXPECT_TRUE(handler.shouldHideDivider());
    handler.collapseSplitView(); // already closed
    handler.expandSplitView();
    // The test plays the window here: the handler has asked for 200, and the window reports the
    // width it now has. The handler judges open or closed by this reported width.
    handler.setLeftPaneWidth(200);
    EXPECT_FALSE(handler.shouldHideDivider());
    handler.expandSplitView(); // already open
    handler.collapseSplitViewFromMenuItem(true);
    // Four calls give two requests, because closing a closed pane and opening an open one ask for
    // nothing.
    EXPECT_EQ(requested, (QList<int>{200, 0}));
}

TEST_F(InterfaceHandlerTest, LoadingSheetOpensOnceAndClosesOnce)
{
    handler.showLoading(true, QStringLiteral("Copying, please wait..."), false);
    // Percent comes in and a fraction is kept, 37.5 as 0.375. An empty text leaves the present one
    // in place.
    handler.updateCopyIndicator(37.5, QString());
    EXPECT_DOUBLE_EQ(handler.loadingSheet().value, 0.375);
    EXPECT_EQ(handler.loadingSheet().text, QStringLiteral("Copying, please wait..."));
    // Called while the sheet is up: the missing text keeps the old one, and the value falls from
    // 0.375 back to 0.
    handler.showLoading(false, std::nullopt, true);
    // Refers to the handler's own state and is not a copy, so the checks further down see later
    // changes without fetching it again.
    const auto& sheet = handler.loadingSheet();
    EXPECT_TRUE(sheet.shown);
    EXPECT_EQ(sheet.text, QStringLiteral("Copying, please wait..."));
    EXPECT_TRUE(sheet.stopButtonVisible);
    EXPECT_DOUBLE_EQ(sheet.value, 0);
    EXPECT_TRUE(sheet.animating);
    // Preferences are out of reach while the sheet is up and come back when it is hidden.
    EXPECT_FALSE(handler.isMenuEnabled(MenuItem::ShowPrefs));

    handler.hideLoading();
    EXPECT_FALSE(sheet.shown);
    EXPECT_EQ(sheet.text, QString());
    EXPECT_FALSE(sheet.stopButtonVisible);
    EXPECT_FALSE(sheet.animating);
    EXPECT_TRUE(handler.isMenuEnabled(MenuItem::ShowPrefs));
    handler.hideLoading(); // nothing up: nothing happens
    EXPECT_FALSE(sheet.shown);

    // A media load counts items; the next opening is back to fractions.
    handler.setLoadingIndicatorTotaltems(40);
    // The value is kept as given, 12 of 40, with no division by 100. The sheet is hidden at this
    // point and the numbers are taken all the same.
    handler.updateCopyIndicatorNonPercent(12);
    EXPECT_DOUBLE_EQ(sheet.maximum, 40);
    EXPECT_DOUBLE_EQ(sheet.value, 12);
    // Opening must put the maximum back to 1, because percent updates are kept as fractions and
    // would hardly move a bar that runs to 40.
    handler.showLoading(false, QStringLiteral("Copying"), false);
    EXPECT_DOUBLE_EQ(sheet.maximum, 1);
    media.loading = true;
    // While the media library loads, a copy update is dropped whole, both its value and its text.
    handler.updateCopyIndicator(80, QStringLiteral("Ignored"));
    EXPECT_DOUBLE_EQ(sheet.value, 0);
    EXPECT_EQ(sheet.text, QStringLiteral("Copying"));
    media.loading = false;
    // 180 percent would be 1.8 and is held at the maximum of 1.
    handler.updateCopyIndicator(180, QStringLiteral("Copying 2 of 3 items"));
    EXPECT_DOUBLE_EQ(sheet.value, 1);
    EXPECT_EQ(sheet.text, QStringLiteral("Copying 2 of 3 items"));

    // A missing text clears the sheet's text here, whereas showLoading kept the old one on an open
    // sheet.
    handler.showLoadingOnMainThreadWithText(std::nullopt);
    EXPECT_EQ(sheet.text, QString());
    EXPECT_TRUE(sheet.indeterminate);
}

TEST_F(InterfaceHandlerTest, StatusLine)
{
    handler.setConnectStatusBox();
    EXPECT_EQ(handler.statusLine().text, QStringLiteral("Looking for iPhone, iPod or iPad... Please plug it in !"));
    EXPECT_FALSE(handler.statusLine().freeSpaceVisible);
    EXPECT_FALSE(handler.statusLine().infoButtonVisible);

    // Connected inside an app's container with nothing known yet.
    device.connected = true;
    // In this partition no size is asked for, so the line shows N/A until some other place has
    // given an answer.
    device.partition = 3;
    handler.setConnectStatusBox();
    EXPECT_EQ(handler.statusLine().text, QStringLiteral("Ada's iPhone Connected"));
    EXPECT_EQ(handler.statusLine().freeSpace, QStringLiteral("Free Space : N/A"));
    EXPECT_TRUE(handler.statusLine().freeSpaceVisible);
    EXPECT_TRUE(handler.statusLine().infoButtonVisible);

    // The device is asked; its answer comes later.
    EXPECT_TRUE(device.sizeRequests.empty());
    device.partition = 1;
    handler.setConnectStatusBox();
    // Asserted, because the next lines index the request. Asking alone must not change the text,
    // which stays N/A until the answer.
    ASSERT_EQ(device.sizeRequests.size(), 1u);
    EXPECT_EQ(handler.statusLine().freeSpace, QStringLiteral("Free Space : N/A"));
    device.sizeRequests[0](QStringLiteral("Free Space : 12.5 GB"));
    EXPECT_EQ(handler.statusLine().freeSpace, QStringLiteral("Free Space : 12.5 GB"));
    device.partition = 3; // the last known space stays
    handler.setConnectStatusBox();
    EXPECT_EQ(handler.statusLine().freeSpace, QStringLiteral("Free Space : 12.5 GB"));
    // Still one: going back to partition 3 made no new request and kept the 12.5 GB.
    EXPECT_EQ(device.sizeRequests.size(), 1u);
}

TEST_F(InterfaceHandlerTest, OnlyTheLatestFreeSpaceAnswerIsShown)
{
    device.connected = true;
    // Both this call and refreshFreeSpace ask the device, which makes the two requests that are
    // then answered in reverse.
    handler.setConnectStatusBox();
    handler.refreshFreeSpace();
    ASSERT_EQ(device.sizeRequests.size(), 2u);
    // The answers come back out of order: the earlier request's is of a place left meanwhile.
    device.sizeRequests[1](QStringLiteral("Free Space 2 GB"));
    // The older request is answered last and must not replace the 2 GB of the newer one.
    device.sizeRequests[0](QStringLiteral("Free Space 9 GB"));
    EXPECT_EQ(handler.statusLine().freeSpace, QStringLiteral("Free Space 2 GB"));

    // An answer that arrives once the device has gone is not shown either.
    handler.refreshFreeSpace();
    device.connected = false;
    // Tells the handler that the device is gone before request 2 is answered, so that answer comes
    // too late even though it is the latest.
    handler.setConnectStatusBox();
    device.sizeRequests[2](QStringLiteral("Free Space 0 KB"));
    EXPECT_EQ(handler.statusLine().freeSpace, QStringLiteral("Free Space 2 GB"));
}

TEST_F(InterfaceHandlerTest, NoDeviceViewOnlyWithoutAnyDevice)
{
    struct Case {
        const char* what;
        bool device, iPod, flag;
    };
    // Each row sets just one of the three signs of a device, and one is enough to keep the request
    // for a device away.
    const Case present[] = {{"iOS device", true, false, false},
                            {"classic iPod", false, true, false},
                            {"library shown", false, false, true}};
    for (const Case& c : present) {
        device.connected = c.device;
        media.iPodPresent = c.iPod;
        handler.setADeviceIsConnected(c.flag);
        handler.showImageConnectDevice();
        EXPECT_EQ(handler.currentView(), QBView::Browser) << c.what;
        // The list is not cleared between rows, so it being empty also covers the rows before.
        EXPECT_TRUE(leftPane.calls.isEmpty()) << c.what;
    }
    device.connected = false;
    media.iPodPresent = false;
    handler.setADeviceIsConnected(false);
    // Starts the wait for a device. Without one the alert view comes at 1000, so 999 must still
    // show the Browser.
    handler.awakeFromNib();
    dispatcher.advance(999);
    EXPECT_EQ(handler.currentView(), QBView::Browser);
    dispatcher.advance(1);
    EXPECT_EQ(handler.currentView(), QBView::DetectionAlert);
    EXPECT_TRUE(handler.connectionModalShowed());
    EXPECT_FALSE(handler.isToolbarVisible());
    EXPECT_EQ(leftPane.calls, QStringList{QStringLiteral("noDevice")});
    // Nothing acts on a place, hidden toolbar or not.
    for (const char* item : {"CopyToComputer", "CopyToDevice", "CreateFolder", "Delete"})
        EXPECT_FALSE(handler.isToolbarItemEnabled(QString::fromLatin1(item))) << item;
    for (MenuItem item : {MenuItem::Rename, MenuItem::Open, MenuItem::NewFolder, MenuItem::Delete, MenuItem::CopyToMac})
        EXPECT_FALSE(handler.isMenuEnabled(item)) << int(item);

    // With no device, hiding brings back the toolbar only; the view stays until there is a place
    // to show instead.
    handler.hideImageConnectDevice();
    EXPECT_TRUE(handler.isToolbarVisible());
    EXPECT_EQ(handler.currentView(), QBView::DetectionAlert);

    // A device set up meanwhile: its place replaces the request for a device.
    device.connected = true;
    handler.hideImageConnectDevice();
    EXPECT_EQ(handler.currentView(), QBView::Browser);
}

// The toolbar goes with the device for the view that asks for one; a view
// shown without a device, the records of the last backup, has it back.
TEST_F(InterfaceHandlerTest, AViewShownWithoutADeviceHasTheToolbar)
{
    handler.awakeFromNib();
    dispatcher.advance(1000);
    ASSERT_EQ(handler.currentView(), QBView::DetectionAlert);
    ASSERT_FALSE(handler.isToolbarVisible());
    // The menu item for the toolbar is off as long as the view asking for a device holds the
    // toolbar back.
    EXPECT_FALSE(handler.isMenuEnabled(MenuItem::ShowToolBar));

    show(QBView::Notes);
    EXPECT_TRUE(handler.isToolbarVisible());
    EXPECT_TRUE(handler.isMenuEnabled(MenuItem::ShowToolBar));
    EXPECT_EQ(handler.toolbarItems(), kDataViewItems);
    // Hidden by the user, it stays hidden.
    handler.showImageConnectDevice();
    // Changes the preference alone; showing the next view is what applies it. The menu item is
    // still on afterwards, so the user can bring the toolbar back.
    defaults.setBool(QStringLiteral("showToolBar"), false);
    show(QBView::Notes);
    EXPECT_FALSE(handler.isToolbarVisible());
    EXPECT_TRUE(handler.isMenuEnabled(MenuItem::ShowToolBar));
}

TEST_F(InterfaceHandlerTest, UndoMoveOnlyWithAMoveToUndo)
{
    // The flag is set first, since the menu states are worked out from it.
    auto connect = [this](bool connected) {
        handler.setADeviceIsConnected(connected);
        handler.setMenuStatesForDeviceConnected();
    };
    EXPECT_FALSE(handler.isMenuEnabled(MenuItem::UndoMove));
    connect(true);
    EXPECT_TRUE(handler.isMenuEnabled(MenuItem::Rename));
    EXPECT_FALSE(handler.isMenuEnabled(MenuItem::UndoMove));
    handler.setUndoMoveEnabled(true);
    EXPECT_TRUE(handler.isMenuEnabled(MenuItem::UndoMove));
    // The move goes with its device, also when the device comes back.
    connect(false);
    EXPECT_FALSE(handler.isMenuEnabled(MenuItem::UndoMove));
    // Disconnecting forgets the move and does not merely mask it; otherwise Undo Move would come
    // back on here.
    connect(true);
    EXPECT_FALSE(handler.isMenuEnabled(MenuItem::UndoMove));
}

TEST_F(InterfaceHandlerTest, MediaPlayerBackupSwitch)
{
    writePlayerPreferences({{"AutomaticDeviceBackupsDisabled", false}, {"Other", 7}});
    // Reads the switch from the player's file and, on this first run, also leaves a copy of that
    // file.
    handler.awakeFromNib();
    EXPECT_FALSE(handler.backUpIsOff());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(temp.file(testsupport::kMediaPlayerPreferencesCopy))));

    // The same state: nothing to do.
    defaults.setBool(QStringLiteral("turnOffiTunesAutoBackup"), false);
    // Preference and switch both say off is false, so the call returns without an alert.
    handler.turnOffOniTunesBackup();
    EXPECT_TRUE(alerts.shown.empty());

    // The player runs: an alert and the preference goes back.
    defaults.setBool(QStringLiteral("turnOffiTunesAutoBackup"), true);
    workspace.playerRunning = true;
    handler.turnOffOniTunesBackup();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("iTunes is running"));
    EXPECT_EQ(alerts.shown[0].informativeText,
              QStringLiteral("Please quit iTunes before enabling or disabling the autobackup feature."));
    EXPECT_EQ(alerts.shown[0].buttons, QStringList{QStringLiteral("OK")});
    // The preference had been set to true above. It goes back to false so that it agrees with the
    // switch, which was not changed.
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("turnOffiTunesAutoBackup")));
    EXPECT_FALSE(handler.backUpIsOff());

    // Written: the switch follows and the player's other settings stay.
    workspace.playerRunning = false;
    defaults.setBool(QStringLiteral("turnOffiTunesAutoBackup"), true);
    handler.turnOffOniTunesBackup();
    EXPECT_TRUE(handler.backUpIsOff());
    // A separate object reads the file from disk, so this checks what was written and not what the
    // handler remembers.
    const MediaPlayerPreferences stored(QString::fromStdString(temp.file(testsupport::kMediaPlayerPreferences)),
                                        QString());
    EXPECT_EQ(stored.read()->value(QStringLiteral("AutomaticDeviceBackupsDisabled")), QVariant(true));
    EXPECT_EQ(stored.read()->value(QStringLiteral("Other")).toInt(), 7);

    // A file that cannot be read is never replaced: alert, state and preference kept.
    QFile::remove(QString::fromStdString(temp.file(testsupport::kMediaPlayerPreferences)));
    // Puts unreadable content in place of the good file while the switch is on, then asks for off.
    // The content is compared at the end to show that it was left untouched.
    temp.write(testsupport::kMediaPlayerPreferences, "not a property list");
    defaults.setBool(QStringLiteral("turnOffiTunesAutoBackup"), false);
    handler.turnOffOniTunesBackup();
    EXPECT_TRUE(handler.backUpIsOff());
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("turnOffiTunesAutoBackup")));
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(testsupport::TempDir::read(temp.file(testsupport::kMediaPlayerPreferences)), "not a property list");
}

TEST_F(InterfaceHandlerTest, EarlierInstallationsKeptTheSwitchElsewhere)
{
    // The two keys hold opposite values, so the result tells which one was read: true means
    // DeviceBackupsDisabled, false means AutomaticDeviceBackupsDisabled.
    writePlayerPreferences({{"AutomaticDeviceBackupsDisabled", false}, {"DeviceBackupsDisabled", true}});
    defaults.setBool(QStringLiteral("plistBackedUp"), true);
    handler.awakeFromNib();
    EXPECT_TRUE(handler.backUpIsOff());
    // With plistBackedUp set, no copy of the file is made.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(temp.file(testsupport::kMediaPlayerPreferencesCopy))));

    defaults.setBool(QStringLiteral("corrected"), true);
    // The file is the same as before; only the corrected flag moves the reading to the other key.
    handler.awakeFromNib();
    EXPECT_FALSE(handler.backUpIsOff());
}

TEST_F(InterfaceHandlerTest, SoundsAndFlags)
{
    handler.playSound();
    handler.playTrash();
    // The prefix is the resource folder that the fixture passes to the services.
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"/res/Sounds/CopyEnded.wav", "/res/Sounds/EmptyTrash.wav"}));
    handler.setStopCopying(true);
    EXPECT_TRUE(handler.stopCopying());
    handler.setForRefresh(true);
    EXPECT_TRUE(handler.forRefresh());
}

TEST_F(InterfaceHandlerTest, ToolbarStateFailuresAreLogged)
{
    QBLogsManager logs(defaults, dispatcher, nullptr, QString::fromStdString(temp.file("logs")),
                       QStringLiteral("0.1.0"), QStringLiteral("12"));
    handler.setLogs(&logs);
    // Makes the media menu call throw while the delayed states are being set. The handler has to
    // catch it, or it would leave show() and end the test.
    media.failMenu = true;
    show(QBView::Sms);
    QFile file(logs.logsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The entry is already in the file when show() returns, titled with the step that failed, and
    // the user gets no alert.
    EXPECT_TRUE(file.readAll().contains("<title>Error in showHideButtonForBrowserView</title>"));
    EXPECT_TRUE(alerts.shown.empty());
}

} // namespace
