/*
 * Selects rows and shortcuts of the left pane on a simulated device and checks which place the
 * model then reports, which service the session is really connected to, and which calls reached
 * the window, pane and browser. The usual path is to fill the device, start the fixture, open a
 * known place, empty the log, select a row and compare. The model's partition and path are checked
 * beside the session's own state, because a refused or overtaken switch has to leave both where
 * they were. The later tests hold the session's turn on a worker, so that switches queue up,
 * overtake one another or outlive the device.
 */
#include "ModelFixture.h"

#include <gtest/gtest.h>

#include <future>
#include <utility>

using modeltest::ModelFixture;
using Calls = std::vector<std::string>;
using BookMark = DeviceLeftPane::BookMark;

namespace {

// What the session is connected to, as told by the session itself. It is kept apart from the
// model's partition numbers so that a model that changed its label without moving the connection,
// or the reverse, is noticed.
enum class Service { Media, Root, App };

Service serviceOf(iOSDevice& session)
{
    // Root is tested first, then media. Whatever answers no to both counts as App, so App here
    // means "neither of the two" and is not a positive check.
    if (session.isOnRootPartition())
        return Service::Root;
    return session.isOnMediaPartition() ? Service::Media : Service::App;
}

// A jailbroken iPhone on iOS 6 with an app named like a data row and a few folders.
void prepare(ModelFixture& f)
{
    // The Root rows depend on this: a device started without it refuses both the Root row and a
    // root shortcut with the alert "Connect as Root".
    f.device.makeJailbroken();
    f.device.addUserApp("com.example.notes", "Notes", "1.0");
    // The first folder picks the area of the device and is not part of the path the model sees.
    // This file is /Documents/Drafts/a.txt inside the app, and the photo below is
    // /DCIM/100APPLE/IMG_0001.JPG on the media partition.
    f.device.writeFile("Apps/com.example.notes/Documents/Drafts/a.txt", "a");
    f.device.writeFile("Media/DCIM/100APPLE/IMG_0001.JPG", "jpeg");
    f.device.writeFile("Media/PhotoData/Sync/x", "x");
    f.device.writeFile("Root/private/etc/hosts", "127.0.0.1");
}

// That device, connected, with the shortcut `bookMark` titled `title` when there is one.
void startWithShortcut(ModelFixture& f, const QString& title, const std::optional<BookMark>& bookMark)
{
    // The device is filled before the start, so the connection finds the app and the folders. The
    // shortcut can come later, since it is needed just when its row is selected.
    prepare(f);
    f.start();
    if (bookMark)
        f.leftPane.bookMarks[title] = *bookMark;
}

} // namespace

TEST(DeviceModelPlaces, EachRowOpensItsPlace)
{
    // The partition and rootPath are what the model reports, the service is what the session uses.
    // USB Key shows why both are listed: it has a partition number of its own but runs over the
    // media service.
    struct Case {
        QString section, title;
        std::optional<BookMark> bookMark;
        int partition;
        QString rootPath;
        Service service;
    };
    // The first number of a BookMark picks the place: 0 and 1 lead to the media partition, 2 to
    // root and 3 to the app named last. A shortcut to a file opens the folder around it, so
    // /DCIM/100APPLE/IMG_0001.JPG gives /DCIM/100APPLE. "Hosts file" passes true like the folder
    // shortcuts do, yet still opens /private/etc, because the path is a file on the device. "Gone"
    // points nowhere: the switch goes through without an alert, but the root path is empty.
    const Case cases[] = {
        {"File System", "Media", {}, QBPartitionMedia, "/", Service::Media},
        {"File System", "Camera Roll", {}, QBPartitionMedia, "/DCIM", Service::Media},
        {"", "USB Key", {}, QBPartitionQuenbarFolder, "/Quenbar", Service::Media},
        {"File System", "Root", {}, QBPartitionRoot, "/", Service::Root},
        {"Photos", "Photo Library", {}, QBPartitionMedia, "/PhotoData/Sync", Service::Media},
        // An app named "Notes" is an app, not the notes viewer.
        {"Apps", "Notes", {}, QBPartitionApp, "/Documents", Service::App},
        // A shortcut named "Media" opens its own folder.
        {"Shortcuts", "Media", BookMark{1, "/DCIM/100APPLE", true, ""}, QBPartitionMedia, "/DCIM/100APPLE",
         Service::Media},
        {"Shortcuts", "Photo", BookMark{0, "/DCIM/100APPLE/IMG_0001.JPG", false, ""}, QBPartitionMedia,
         "/DCIM/100APPLE", Service::Media},
        {"Shortcuts", "Hosts", BookMark{2, "/private/etc", true, ""}, QBPartitionRoot, "/private/etc", Service::Root},
        {"Shortcuts", "Hosts file", BookMark{2, "/private/etc/hosts", true, ""}, QBPartitionRoot, "/private/etc",
         Service::Root},
        // An app shortcut to a folder opens the folder that holds it.
        {"Shortcuts", "Drafts", BookMark{3, "/Documents/Drafts", true, "com.example.notes"}, QBPartitionApp,
         "/Documents", Service::App},
        {"Shortcuts", "Gone", BookMark{1, "/nowhere", true, ""}, QBPartitionMedia, "", Service::Media},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.section + " / " + c.title).toStdString());
        // A new fixture for each row, so that a place, shortcut or alert from one case cannot make
        // the next one pass.
        ModelFixture f;
        startWithShortcut(f, c.title, c.bookMark);
        // Throws away the calls made by the start, which would otherwise be mixed with those of
        // the selection.
        f.log.take();
        f.select(c.section, c.title);

        EXPECT_EQ(f.model->rootPartition(), c.partition);
        EXPECT_EQ(f.model->rootPath(), c.rootPath);
        EXPECT_EQ(serviceOf(f.model->mobileDevice()), c.service);
        EXPECT_TRUE(f.model->fullyLoaded());
        EXPECT_TRUE(f.presenter.shown.empty());
        const Calls calls = f.log.take();
        // Just the last three calls are compared, in order: the view, the free space, then the
        // browser's root. What a row logs before them may differ from case to case.
        EXPECT_EQ(Calls(calls.end() - 3, calls.end()),
                  (Calls{"window.showView(0)", "window.refreshFreeSpace", "browser.resetRootNodeInfo"}));
    }
}

TEST(DeviceModelPlaces, NoSelectionOpensTheMediaPartitionAndAppsMayOpenAtTheirRoot)
{
    ModelFixture f;
    prepare(f);
    f.start();
    // With no row selected there is nothing to derive a place from, so the direct call below has
    // to fall back to the root of the media partition.
    f.leftPane.selected.reset();
    f.model->connectToProperPartition();
    f.finishWorkers();
    EXPECT_EQ(f.model->rootPartition(), QBPartitionMedia);
    EXPECT_EQ(f.model->rootPath(), "/");

    // The setting is changed after the start and still counts for the next selection. Notes now
    // opens at "/" where it would otherwise open at "/Documents".
    f.defaults.setBool("showRootForApps", true);
    f.select("Apps", "Notes");
    EXPECT_EQ(f.model->rootPath(), "/");
    EXPECT_TRUE(f.model->showRootForApp());
    // Lists the folder as well, to prove that "/" is the app's own root, the one that holds
    // Documents, and not just a changed path string.
    EXPECT_TRUE(f.model->getFileListing("/").contains("Documents"));
}

TEST(DeviceModelPlaces, AFailedConnectionIsShownAndKeepsThePreviousPlace)
{
    // Each fault stops one kind of connection: the first fails the media service by its name, the
    // second fails the service that opens an app's folder. Root uses neither, so a root session
    // stays usable under both.
    const auto noMedia = [](platform::mobiledevice::SimulatedFaultSettings& s) { s.failServices = {"com.apple.afc"}; };
    const auto noApps = [](platform::mobiledevice::SimulatedFaultSettings& s) { s.failHouseArrest = true; };
    struct Case {
        QString section, title;
        std::optional<BookMark> bookMark;
        std::function<void(platform::mobiledevice::SimulatedFaultSettings&)> fault;
        std::string alertTitle;
    };
    const Case cases[] = {
        {"File System", "Media", {}, noMedia, "Connect as Mobile"},
        {"File System", "Camera Roll", {}, noMedia, "Connect as Mobile"},
        {"", "USB Key", {}, noMedia, "Connect as Mobile"},
        {"Photos", "Photo Library", {}, noMedia, "Connect as Mobile"},
        {"Apps", "Notes", {}, noApps, "Connect to App"},
        {"Shortcuts", "Photos", BookMark{1, "/DCIM/100APPLE", true, ""}, noMedia, "Connect as Mobile"},
        {"Shortcuts", "Drafts", BookMark{3, "/Documents/Drafts", true, "com.example.notes"}, noApps, "Connect to App"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.section + " / " + c.title).toStdString());
        ModelFixture f;
        startWithShortcut(f, c.title, c.bookMark);
        // Root is opened first because no case below leads there. If a failed switch moved the
        // model anyway, the partition would differ from Root and the test would show it.
        f.select("File System", "Root");
        // The fault comes after the start and after Root is open. Set earlier, it could break the
        // set-up itself and not just the switch being tested.
        f.simulated()->faults().update(c.fault);
        f.log.take();
        f.select(c.section, c.title);

        // Stops the case here when the alerts differ, since the next line reads the first one and
        // would otherwise index an empty list.
        ASSERT_EQ(f.alertTitles(), std::vector<std::string>{c.alertTitle});
        EXPECT_FALSE(f.presenter.shown[0].informativeText.isEmpty());
        EXPECT_EQ(f.model->rootPartition(), QBPartitionRoot);
        EXPECT_EQ(f.model->rootPath(), "/");
        // The log was emptied after Root opened, so any view call found here would come from the
        // failed switch.
        EXPECT_TRUE(f.log.startingWith("window.showView").empty());
        // The pane goes back to Root, and Root's files are still there to browse.
        EXPECT_TRUE(f.log.contains("leftPane.cancelLeftPaneSelection"));
        // Reporting Root is not enough: the attempt may have touched the connection, so the
        // session must be on the root service and still able to list a folder there.
        EXPECT_EQ(serviceOf(f.model->mobileDevice()), Service::Root);
        EXPECT_TRUE(f.model->getFileListing("/private").contains("etc"));
    }
}

TEST(DeviceModelPlaces, ADeviceWithoutRootAccessIsNeverShownAsRoot)
{
    for (const bool shortcut : {false, true}) {
        SCOPED_TRACE(shortcut ? "root shortcut" : "Root row");
        ModelFixture f;
        f.start();
        // Camera Roll gives the starting place a path of its own. From "/DCIM" a fall back to the
        // partition's root would be visible, while from Media it would look the same as staying
        // put.
        f.select("File System", "Camera Roll");
        f.leftPane.bookMarks["etc"] = BookMark{2, "/private/etc", true, ""};
        f.log.take();
        f.select(shortcut ? "Shortcuts" : "File System", shortcut ? "etc" : "Root");

        EXPECT_EQ(f.alertTitles(), std::vector<std::string>{"Connect as Root"});
        EXPECT_EQ(f.model->rootPartition(), QBPartitionMedia);
        EXPECT_EQ(f.model->rootPath(), "/DCIM");
        EXPECT_FALSE(f.model->mobileDevice().isOnRootPartition());
        // Compares the whole log: the refusal takes back the pane's selection and does nothing
        // else, so no view is drawn and no browser root is reset.
        EXPECT_EQ(f.log.take(), Calls{"leftPane.cancelLeftPaneSelection"});
    }
}

TEST(DeviceModelPlaces, PartitionWarnings)
{
    // One selection made from Camera Roll. The answer holds the button, 0 for OK and 1 for Cancel,
    // and whether the checkbox was ticked. The refusal is the call expected when the switch is
    // turned down, and is empty when it goes through.
    struct Case {
        QString title;
        bool modalWindowUp;
        std::optional<platform::AlertResponse> answer; // nothing: no warning shown
        bool switched;
        std::string refusal;
        bool warningStaysOn;
    };
    // A modal window rules out asking, and the two partitions then differ: Media opens without a
    // warning, Root is refused without one. The checkbox counts whichever button is pressed, so
    // Cancel with a tick refuses the switch and still turns the warning off.
    const Case cases[] = {
        {"Media", false, platform::AlertResponse{0, false}, true, "", true},
        {"Media", false, platform::AlertResponse{1, false}, false, "leftPane.cancelLeftPaneSelection", true},
        {"Media", false, platform::AlertResponse{1, true}, false, "leftPane.cancelLeftPaneSelection", false},
        {"Media", true, std::nullopt, true, "", true},
        {"Root", false, platform::AlertResponse{0, true}, true, "", false},
        {"Root", false, platform::AlertResponse{1, false}, false, "leftPane.cancelLeftPaneSelection", true},
        {"Root", false, platform::AlertResponse{1, true}, false, "leftPane.cancelLeftPaneSelection", false},
        {"Root", true, std::nullopt, false, "leftPane.cancelLeftPaneSelection", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + (c.modalWindowUp ? " under a modal window" : "") + " answer " +
                     (c.answer ? std::to_string(c.answer->button) + (c.answer->checkboxChecked ? " ticked" : "")
                               : std::string("none")));
        ModelFixture f;
        prepare(f);
        f.start();
        f.select("File System", "Camera Roll");
        // Turned on after Camera Roll is open, so that the set-up cannot raise a warning that
        // would use up the queued answer or be counted below.
        f.defaults.setBool("showAlertForMediaPartition", true);
        f.pages.modalWindowUp = c.modalWindowUp;
        // Queued before the selection, because the warning is answered while the selection runs.
        if (c.answer)
            f.presenter.answers.push_back(*c.answer);
        f.log.take();
        f.select("File System", c.title);

        if (c.answer) {
            ASSERT_EQ(f.presenter.shown.size(), 1u);
            const platform::AlertRequest& alert = f.presenter.shown[0];
            EXPECT_EQ(alert.messageText, c.title + " Partition");
            EXPECT_TRUE(alert.informativeText.startsWith("Do you know what you are doing?\n"));
            EXPECT_EQ(alert.buttons, (QStringList{"OK", "Cancel"}));
            EXPECT_FALSE(alert.checkboxTitle.isEmpty());
        } else {
            EXPECT_TRUE(f.presenter.shown.empty());
        }
        // Both partitions open at "/", and Camera Roll was at "/DCIM", so the path alone tells
        // whether the switch happened.
        EXPECT_EQ(f.model->rootPath(), c.switched ? "/" : "/DCIM");
        EXPECT_EQ(f.log.contains(c.refusal), !c.refusal.empty());
        // One key serves both warnings: ticking the box on the Root warning also clears the
        // setting named after the media partition.
        EXPECT_EQ(f.defaults.boolForKey("showAlertForMediaPartition"), c.warningStaysOn);
    }
}

TEST(DeviceModelPlaces, ARowRefusedFromAnAppLeavesTheAppsFilesOpen)
{
    ModelFixture f; // no root access
    f.device.addUserApp("com.example.notes", "Notes", "1.0");
    f.device.writeFile("Apps/com.example.notes/Documents/Drafts/a.txt", "a");
    f.start();
    f.select("Apps", "Notes");
    f.select("File System", "Root");
    EXPECT_EQ(f.alertTitles(), std::vector<std::string>{"Connect as Root"});
    // The refused attempt at root must end with the model and the session both on the app. With
    // the session left elsewhere, the listing below would not find Drafts.
    EXPECT_EQ(f.model->rootPartition(), QBPartitionApp);
    EXPECT_EQ(serviceOf(f.model->mobileDevice()), Service::App);
    EXPECT_TRUE(f.model->getFileListing("/Documents").contains("Drafts"));
}

TEST(DeviceModelPlaces, GoingBackToThePlaceShownAfterACancelledLoad)
{
    ModelFixture f;
    prepare(f);
    f.defaults.setBool("showAlertForMediaPartition", true);
    f.start();
    f.select("File System", "Media");
    ASSERT_EQ(f.alertTitles(), std::vector<std::string>{"Media Partition"});

    // A data row that does not load: the pane goes back to Media, and so does the model.
    f.select("Data", "Contacts");
    f.finishWorkers();
    // The model takes the partition of a data row as soon as the row is chosen, although no
    // database gets loaded here. That is why something has to bring it back afterwards.
    EXPECT_EQ(f.model->rootPartition(), QBPartitionContacts);
    // The last argument is the app's identifier and is empty for places outside an app.
    f.model->returnToPlace(QBPartitionMedia, "/", "");
    EXPECT_EQ(f.model->rootPartition(), QBPartitionMedia);
    EXPECT_EQ(f.model->rootPath(), "/");
    // Media again (a refresh) is not asked about a second time.
    f.select("File System", "Media");
    // The count runs from the start of the test, so it still includes the first warning. Neither
    // the return to Media nor the new selection added another.
    EXPECT_EQ(f.presenter.shown.size(), 1u);
    EXPECT_EQ(f.model->rootPartition(), QBPartitionMedia);

    // Back to an app whose connection a load moved away: the app's files are open again.
    f.select("Apps", "Notes");
    f.select("Data", "Notes");
    f.finishWorkers();
    // Moves the session by hand, as a load would. The model is not told, so returnToPlace has to
    // reconnect to the app and cannot just restore its labels.
    ASSERT_TRUE(f.model->mobileDevice().connectToMediaPartition());
    f.model->returnToPlace(QBPartitionApp, "/Documents", "com.example.notes");
    f.finishWorkers();
    EXPECT_EQ(f.model->currentAppBundleIdentifier(), "com.example.notes");
    EXPECT_EQ(serviceOf(f.model->mobileDevice()), Service::App);
    EXPECT_TRUE(f.model->getFileListing("/Documents").contains("Drafts"));
}

TEST(DeviceModelPlaces, DataRowsLoadOnAWorkerOrShowWhatIsLoaded)
{
    // The loaded member is a pointer to the flag of one collection, which lets a single loop mark
    // any of them as loaded.
    struct Case {
        const char* title;
        int partition;
        QBView view;
        const char* loader;
        bool PersonalDataCollections::*loaded;
    };
    const Case cases[] = {
        {"Messages", QBPartitionMessages, QBView::Sms, "loaders.loadSmsDatabase",
         &PersonalDataCollections::smsDbLoaded},
        {"Call History", QBPartitionCallHistory, QBView::CallHistory, "loaders.loadCallHistoryDatabase",
         &PersonalDataCollections::callHistoryLoaded},
        {"Voice Memos", QBPartitionVoiceMemos, QBView::VoiceMemo, "loaders.loadVoiceMemoDatabase",
         &PersonalDataCollections::voiceMemoLoaded},
        {"Voicemail", QBPartitionVoicemail, QBView::VoiceMail, "loaders.loadVoiceMailDatabase",
         &PersonalDataCollections::voiceMailLoaded},
        {"Contacts", QBPartitionContacts, QBView::AddressBook, "loaders.loadAddressBookDatabase",
         &PersonalDataCollections::addressBookLoaded},
        {"Notes", QBPartitionNotes, QBView::Notes, "loaders.loadNotesDatabase", &PersonalDataCollections::notesLoaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString noun = c.title;
        ModelFixture f;
        f.start();
        f.log.take();

        // First load, no backup yet: the long text.
        f.select("Data", noun);
        f.finishWorkers();
        EXPECT_EQ(f.model->rootPartition(), c.partition);
        // The order matters as well as the text: the loading screen has to be up before the loader
        // starts.
        EXPECT_EQ(f.log.take(), (Calls{"window.showLoading(0,Loading " + std::string(c.title) +
                                           ", please wait...\nIt's the first time you are loading your data, it may "
                                           "take a while.,1)",
                                       c.loader}));

        // With a backup of this device: the short text.
        f.dir.write("data/MobileSync/Backup/" + f.device.udid() + "/Manifest.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
        // The loader of the fixture is logged but sets no flag, so the row still counts as not
        // loaded and selecting it again loads again. A manifest in the folder named after this
        // device is what shortens the text.
        f.select("Data", noun);
        f.finishWorkers();
        EXPECT_EQ(f.log.take(),
                  (Calls{"window.showLoading(0,Loading " + std::string(c.title) + ", please wait...,1)", c.loader}));

        // Loaded: the view only; with the window's refresh flag: reloaded.
        f.model->updatePersonalData([&](PersonalDataCollections& data) { data.*c.loaded = true; });
        // Moves the model off the row's partition first. Otherwise the check below would pass on
        // the value left by the previous selection.
        f.model->setRootPartition(QBPartitionMedia);
        f.select("Data", noun);
        f.finishWorkers();
        EXPECT_EQ(f.model->rootPartition(), c.partition);
        EXPECT_EQ(f.log.take(), Calls{"window.showView(" + std::to_string(int(c.view)) + ")"});
        f.window.refresh = true;
        f.select("Data", noun);
        f.finishWorkers();
        // The loaded flag is still set at this point, so it is the refresh flag that overrides it.
        // The text changes from "Loading" to "Refreshing" accordingly.
        EXPECT_EQ(f.log.take(),
                  (Calls{"window.showLoading(0,Refreshing " + std::string(c.title) + ", please wait...,1)", c.loader}));
        EXPECT_TRUE(f.model->fullyLoaded());
    }
}

TEST(DeviceModelPlaces, RowsThatOpenNoPlace)
{
    ModelFixture f;
    // An empty file is enough here: its path gives the alert a Launch button, and opening it is
    // just logged.
    f.settings.companionPhotoApplication = f.dir.write("Brevlet.app", "");
    f.device.setValue("ProductVersion", "4.3.5");
    f.start();
    // Gives the model a place that none of the rows below should change. The last two checks of
    // the test compare against it.
    f.select("File System", "Camera Roll");
    f.log.take();

    // The media library is driven by the left pane itself.
    f.select("", "Music & Video");
    EXPECT_TRUE(f.log.take().empty());

    // Without the maker's app its row opens the app's page.
    f.select("Apps", "Nodalix");
    EXPECT_EQ(f.log.take(), (Calls{"pages.setShowOptOut(0)", "leftPane.cancelLeftPaneSelection",
                                   "pages.showInfoWindow(About Nodalix)"}));

    // Before iOS 5 the photos are the companion application's.
    f.answer(0);
    f.select("Photos", "Photo Library");
    EXPECT_EQ(f.alertTitles(), std::vector<std::string>{"Retrieving Photos"});
    EXPECT_EQ(f.presenter.shown[0].buttons, (QStringList{"Launch Brevlet", "No"}));
    EXPECT_EQ(f.log.take(), (Calls{"workspace.openFile", "leftPane.cancelLeftPaneSelection"}));
    // With a modal window up the question cannot be asked, so the same row opens the information
    // page. The alert count below stays at 1.
    f.pages.modalWindowUp = true;
    f.select("Photos", "Photo Library");
    EXPECT_EQ(f.log.take(), (Calls{"pages.setShowOptOut(0)", "leftPane.cancelLeftPaneSelection",
                                   "pages.showInfoWindow(About Brevlet)"}));
    EXPECT_EQ(f.presenter.shown.size(), 1u);

    EXPECT_EQ(f.model->rootPath(), "/DCIM");
    EXPECT_EQ(f.model->rootPartition(), QBPartitionMedia);
}

TEST(DeviceModelPlaces, TheUSBKeyMakesTheProductFolderWhenItIsMissing)
{
    ModelFixture f;
    f.start();
    // The start has already made the folder, so both traces of it are removed: the folder on the
    // device and the setting that says it was created. The row then has to make it again, guide
    // included.
    std::filesystem::remove_all(f.onMedia("Quenbar"));
    f.defaults.removeObjectForKey("quenbarFolderCreated");
    f.select("", "USB Key");
    EXPECT_TRUE(f.exists(f.onMedia("Quenbar/Start Here/Getting Started.pdf")));
    EXPECT_TRUE(f.defaults.boolForKey("quenbarFolderCreated"));
    EXPECT_EQ(f.model->rootPartition(), QBPartitionQuenbarFolder);
}

namespace {

// Holds the session's turn on a worker, as a transfer does, until released.
class BusyDevice {
public:
    // Returns once the worker holds the turn, so a switch asked right after the construction is
    // sure to find the device busy. Without that wait the switch could get in first.
    explicit BusyDevice(ModelFixture& f) : m_released(m_release.get_future().share())
    {
        std::promise<void> holding;
        // The shared future is copied into the worker, which then needs nothing from this object
        // while it waits. The local promise can go by reference because the constructor waits for
        // it to be set.
        f.workers.start("busy", [&f, &holding, released = m_released] {
            f.model->inSessionTurn([&] {
                holding.set_value();
                // The wait has a limit, so a test that forgets to release the device fails in the
                // end and does not hang.
                released.wait_for(testsupport::kHangBound);
            });
        });
        holding.get_future().wait();
    }
    // Covers a test that returns early at a failed ASSERT. The object is declared after the
    // fixture and so destroyed before it, which frees the worker before the fixture goes.
    ~BusyDevice() { release(); }
    void release()
    {
        // Makes a second call do nothing. A promise can be set once; a second set_value would
        // throw, and from the destructor that would end the program.
        if (!std::exchange(m_done, true))
            m_release.set_value();
    }

private:
    // Declared before the future on purpose: members are initialised in this order, and the future
    // is taken from the promise.
    std::promise<void> m_release;
    std::shared_future<void> m_released;
    bool m_done = false;
};

} // namespace

TEST(DeviceModelPlaces, SwitchesWhileTheDeviceIsBusyWaitTheirTurnAndTheLastOneAskedOpens)
{
    ModelFixture f;
    prepare(f);
    f.start();
    f.select("File System", "Media");
    f.log.take();

    BusyDevice busy(f);
    // Uses ask and not select, because the three switches have to stay pending together while the
    // worker holds the turn.
    f.ask("File System", "Camera Roll");
    f.ask("File System", "Root");
    f.ask("Apps", "Notes");
    // The window goes on: nothing is refused and the place shown stays meanwhile.
    f.dispatcher.runPending();
    EXPECT_TRUE(f.presenter.shown.empty());
    EXPECT_EQ(f.model->rootPartition(), QBPartitionMedia);
    EXPECT_EQ(f.model->rootPath(), "/");
    EXPECT_TRUE(f.log.take().empty());

    busy.release();
    f.finishWorkers();
    EXPECT_TRUE(f.presenter.shown.empty());
    EXPECT_EQ(f.model->rootPartition(), QBPartitionApp);
    EXPECT_EQ(f.model->rootPath(), "/Documents");
    EXPECT_EQ(f.model->currentAppBundleIdentifier(), "com.example.notes");
    // The two earlier switches went to media and root. Finding the session on the app shows that
    // they did not take the connection after the last one.
    EXPECT_EQ(serviceOf(f.model->mobileDevice()), Service::App);
    // Only the last switch reached the window, once.
    EXPECT_EQ(f.log.take(), (Calls{"window.showView(0)", "window.refreshFreeSpace", "browser.resetRootNodeInfo"}));
}

TEST(DeviceModelPlaces, ASwitchOvertakenByANewerOneOrOutlivedByItsDeviceChangesNothing)
{
    {
        SCOPED_TRACE("a newer switch came before the result");
        ModelFixture f;
        prepare(f);
        f.start();
        f.select("File System", "Media");
        f.ask("Apps", "Notes");
        // The app's result waits for the main thread while the viewer's row is chosen.
        ASSERT_TRUE(f.workers.waitForAll(testsupport::kHangBound));
        // The app's result is ready but not yet applied, and this request makes it stale. Applying
        // it later would move the model from Messages back to the app.
        f.ask("Data", "Messages");
        f.log.take();
        f.finishWorkers();
        EXPECT_EQ(f.model->rootPartition(), QBPartitionMessages);
        // An empty identifier shows that no part of the app's result was taken over, not even its
        // name.
        EXPECT_EQ(f.model->currentAppBundleIdentifier(), "");
        EXPECT_TRUE(f.presenter.shown.empty());
        EXPECT_TRUE(f.log.startingWith("window.showView").empty());
        // Being overtaken is not a refusal: the pane must keep the newer selection, so no cancel
        // call may appear.
        EXPECT_TRUE(f.log.startingWith("leftPane").empty());
    }
    {
        SCOPED_TRACE("the device left before the switch's turn");
        ModelFixture f;
        prepare(f);
        f.start();
        f.select("File System", "Media");
        BusyDevice busy(f);
        f.ask("File System", "Root");
        f.manager->unplug(f.device.udid());
        // The model learns of the removal through the dispatcher. The turn is released after that,
        // so that the waiting switch meets a device already known to be gone.
        ASSERT_TRUE(f.dispatcher.runUntil([&] { return !f.model->isDeviceConnected(); }));
        f.log.take();
        busy.release();
        f.finishWorkers();
        EXPECT_EQ(f.model->rootPartition(), QBPartitionMedia);
        EXPECT_TRUE(f.presenter.shown.empty());
        EXPECT_EQ(f.log.take(), Calls{});
    }
}
