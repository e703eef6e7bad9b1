#include "ModelFixture.h"
#include "WatchedDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

using modeltest::CallLog;
using modeltest::ModelFixture;
using Calls = std::vector<std::string>;

namespace {

// The calls of the set-up and tear-down, without the copy indicator's updates.
Calls interfaceCalls(const Calls& calls)
{
    Calls kept;
    for (const std::string& call : calls)
        if (call.rfind("window.updateCopyIndicator", 0) != 0)
            kept.push_back(call);
    return kept;
}

const Calls kConnectSetUp = {
    "window.setADeviceIsConnected(1)",
    "window.setMenuStatesForDeviceConnected",
    "viewers.attachDataSources",
    "browser.setDataSourceAsDelegate(1)",
    "iCloud.scanApps",
    "iCloud.setICloudAppDic",
    "window.setConnectStatusBox",
    "leftPane.installiOSDataSource",
};

const Calls kDisconnectTearDown = {
    "window.showView(0)",
    "window.setADeviceIsConnected(0)",
    "window.setMenuStatesForDeviceConnected",
    "leftPane.selectRow(1,1)",
    "media.flushData",
    "viewers.detachDataSources",
    "leftPane.removeDataSource",
    "browser.setDataSourceAsDelegate(0)",
    "browser.resetRootNodeInfo",
    "browser.loadColumnZero",
    "window.setConnectStatusBox",
    "media.detectiPod",
};

// A model over the simulated device seen through a WatchedDevice, connected
// but not set up yet. The device requests made on the main thread while
// `watching` are kept in `onMain`.
struct WatchedModel {
    std::atomic<bool> watching;
    CallLog onMain;
    ModelFixture f;
    std::shared_ptr<modeltest::WatchedDevice> device;
    std::shared_ptr<modeltest::WatchedDeviceManager> manager;

    explicit WatchedModel(bool watchTheArrival = false) : watching(watchTheArrival)
    {
        f.device.addUserApp("com.example.notes", "Pocket Notes", "1.0");
        device = std::make_shared<modeltest::WatchedDevice>(
            std::make_shared<platform::mobiledevice::SimulatedDevice>(f.device.folder()), [this](const char* request) {
                if (watching && f.dispatcher.isMainThread())
                    onMain.add(request);
            });
        manager = std::make_shared<modeltest::WatchedDeviceManager>(device, f.dispatcher);
        f.otherDevices = manager;
        // The set-up waits, as it does for a media library, until the test asks for it.
        f.media.fullyLoaded = true;
        f.start();
        f.media.fullyLoaded = false;
        f.log.take();
    }
    // Starts the set-up with the device keeping the app listing; true once the listing waits.
    bool setUpWithTheAppsHeld()
    {
        device->holdAppListing();
        f.model->deviceConnected();
        return device->appListingWaits();
    }
};

} // namespace

TEST(DeviceModelLifecycle, TheSetUpAsksTheDeviceOnlyOnWorkersWhileTheMainThreadGoesOn)
{
    WatchedModel w;
    ModelFixture& f = w.f;
    w.watching = true;
    // The device keeps the app listing while the main thread runs its tasks.
    ASSERT_TRUE(w.setUpWithTheAppsHeld());
    f.dispatcher.runPending();
    EXPECT_FALSE(f.log.contains("viewers.attachDataSources"));
    EXPECT_TRUE(f.model->appsDic().isEmpty());

    w.device->release();
    f.finishWorkers();
    EXPECT_EQ(interfaceCalls(f.log.take()), kConnectSetUp);
    EXPECT_EQ(f.model->appsDic().value("Pocket Notes"), "com.example.notes");
    EXPECT_EQ(f.model->parentContentArray().size(), 8);
    EXPECT_FALSE(f.model->contentsArray().isEmpty());
    EXPECT_TRUE(f.defaults.boolForKey("quenbarFolderCreated"));
    EXPECT_EQ(w.onMain.calls(), Calls{});
    f.dispatcher.advance(2000);
    EXPECT_EQ(f.log.take(), (Calls{"browser.setInitialPath", "window.hideImageConnectDevice"}));
}

TEST(DeviceModelLifecycle, ArrivalRemovalAndFreeSpaceAskTheDeviceOnlyOnWorkers)
{
    WatchedModel w(true);
    ModelFixture& f = w.f;
    EXPECT_TRUE(f.model->isDeviceConnected());
    EXPECT_TRUE(w.onMain.calls().empty());
    ASSERT_TRUE(w.setUpWithTheAppsHeld());
    w.device->release();
    f.finishWorkers();

    QString freeSpace;
    f.model->readPartitionSize([&](const QString& text) { freeSpace = text; });
    f.finishWorkers();
    EXPECT_TRUE(freeSpace.startsWith("Free Space ")) << freeSpace.toStdString();
    w.manager->remove();
    f.finishWorkers();
    EXPECT_FALSE(f.model->isDeviceConnected());
    EXPECT_EQ(w.onMain.calls(), Calls{});
    EXPECT_TRUE(f.presenter.shown.empty());
}

TEST(DeviceModelLifecycle, AShortcutsSwitchAndTheCheckOfItsTargetAskTheDeviceOnlyOnWorkers)
{
    WatchedModel w;
    ModelFixture& f = w.f;
    ASSERT_TRUE(w.setUpWithTheAppsHeld());
    w.device->release();
    f.finishWorkers();
    f.device.writeFile("Media/Books/a.txt", "a");
    f.leftPane.bookMarks["Books"] = DeviceLeftPane::BookMark{QBPartitionMedia, "/Books", true, ""};
    w.watching = true;
    f.select("Shortcuts", "Books");
    ASSERT_EQ(f.model->rootPath(), "/Books");

    struct Case {
        QString path;
        bool folder;
        bool found;
    };
    const Case cases[] = {
        {"/Books", true, true},   {"/Books/a.txt", false, true}, {"/Books/a.txt", true, false},
        {"/Books", false, false}, {"/Gone", true, false},
    };
    for (const Case& c : cases) {
        std::optional<bool> answer;
        f.model->findOnPlace(c.path, c.folder, [&](bool found) {
            EXPECT_TRUE(f.dispatcher.isMainThread());
            answer = found;
        });
        f.finishWorkers();
        EXPECT_EQ(answer, c.found) << c.path.toStdString() << (c.folder ? " as a folder" : " as a file");
    }
    EXPECT_EQ(w.onMain.calls(), Calls{});

    // Asked of a place the pane has left: no answer comes.
    bool answered = false;
    f.model->findOnPlace("/Gone", true, [&](bool) { answered = true; });
    f.ask("Apps", "Pocket Notes");
    f.finishWorkers();
    EXPECT_EQ(f.model->rootPartition(), QBPartitionApp);
    EXPECT_FALSE(answered);
    EXPECT_EQ(w.onMain.calls(), Calls{});
}

TEST(DeviceModelLifecycle, ASetUpOvertakenWhileItsWorkerRunsInstallsNothing)
{
    // The device leaves while its apps are being listed.
    {
        WatchedModel w;
        ModelFixture& f = w.f;
        ASSERT_TRUE(w.setUpWithTheAppsHeld());
        w.manager->remove();
        ASSERT_TRUE(f.dispatcher.runUntil([&] { return !f.model->isDeviceConnected(); }));
        f.log.take();

        w.device->release();
        f.finishWorkers();
        f.dispatcher.advance(5000);
        EXPECT_EQ(f.log.take(), Calls{"window.showImageConnectDevice"});
        EXPECT_TRUE(f.model->appsDic().isEmpty());
        EXPECT_TRUE(f.model->parentContentArray().isEmpty());
        EXPECT_TRUE(f.presenter.shown.empty());
        EXPECT_TRUE(f.errorLog().empty());
    }
    // A second set-up starts meanwhile: only that one goes on to the end.
    {
        WatchedModel w;
        ModelFixture& f = w.f;
        ASSERT_TRUE(w.setUpWithTheAppsHeld());
        f.model->deviceConnected();
        w.device->release();
        f.finishWorkers();
        const Calls calls = interfaceCalls(f.log.take());
        Calls twiceThenOnce = {"window.setADeviceIsConnected(1)", "window.setMenuStatesForDeviceConnected"};
        twiceThenOnce.insert(twiceThenOnce.end(), kConnectSetUp.begin(), kConnectSetUp.end());
        EXPECT_EQ(calls, twiceThenOnce);
        f.dispatcher.advance(5000);
        EXPECT_EQ(f.log.take(), (Calls{"browser.setInitialPath", "window.hideImageConnectDevice"}));
    }
}

TEST(DeviceModelLifecycle, ConnectionSetsTheInterfaceUpThenRestoresThePlaceAndLeavesTheNoDeviceView)
{
    ModelFixture f;
    f.start();
    ASSERT_TRUE(f.model->isDeviceConnected());
    EXPECT_EQ(interfaceCalls(f.log.take()), kConnectSetUp);
    EXPECT_EQ(&iPhoneOsHandler::sharedInstance(), f.model.get());
    EXPECT_EQ(f.model->parentContentArray().size(), 8);

    f.dispatcher.advance(999);
    EXPECT_TRUE(f.log.take().empty());
    f.dispatcher.advance(1);
    EXPECT_EQ(f.log.take(), Calls{"browser.setInitialPath"});
    f.dispatcher.advance(1000);
    EXPECT_EQ(f.log.take(), Calls{"window.hideImageConnectDevice"});
}

TEST(DeviceModelLifecycle, ADeviceArrivingWhileAMediaLibraryIsShownWaitsForTheLibraryHandler)
{
    ModelFixture f;
    f.media.fullyLoaded = true;
    f.start();
    EXPECT_TRUE(f.model->isDeviceConnected());
    EXPECT_TRUE(f.log.take().empty());
    f.dispatcher.advance(5000);
    EXPECT_TRUE(f.log.take().empty());

    // The classic iPod leaves: the library handler asks for the set-up.
    f.media.fullyLoaded = false;
    f.model->deviceConnected();
    f.finishWorkers();
    EXPECT_EQ(interfaceCalls(f.log.take()), kConnectSetUp);
}

TEST(DeviceModelLifecycle, DisconnectionTearsDownAndForgetsTheDevice)
{
    ModelFixture f;
    f.device.addUserApp("com.example.notes", "Pocket Notes", "1.0");
    f.device.writeFile("Media/src/a.txt", "a");
    f.device.writeFile("Media/dest/.keep", "");
    f.start();
    ASSERT_TRUE(f.model->moveFiles({"/src/a.txt"}, "/dest"));
    ASSERT_FALSE(f.model->undoArray().isEmpty());
    f.model->updatePersonalData([](PersonalDataCollections& data) {
        data.smsDbLoaded = data.notesLoaded = true;
        data.allSmsMessages.push_back(std::make_shared<const QBSms>());
        data.notesArray.push_back(std::make_shared<const QBNotes>());
        data.contactsDictionary.insert("555", std::make_shared<const QBSmsContact>());
    });
    ASSERT_FALSE(f.model->appsDic().isEmpty());
    f.log.take();

    // Gone before the delayed steps of its connection: they never run.
    f.unplug();
    EXPECT_FALSE(f.model->isDeviceConnected());
    EXPECT_EQ(f.log.take(), kDisconnectTearDown);
    f.dispatcher.advance(100);
    EXPECT_EQ(f.log.take(), Calls{"window.showImageConnectDevice"});
    f.dispatcher.advance(5000);
    EXPECT_TRUE(f.log.take().empty());

    const PersonalDataCollections data = f.model->personalData();
    EXPECT_TRUE(data.refreshForSecondDevice);
    EXPECT_FALSE(data.smsDbLoaded || data.notesLoaded);
    EXPECT_TRUE(data.allSmsMessages.empty() && data.notesArray.empty() && data.contactsDictionary.isEmpty());
    EXPECT_TRUE(f.model->appsDic().isEmpty());
    EXPECT_TRUE(f.model->iconDic().isEmpty());
    EXPECT_TRUE(f.model->contentsArray().isEmpty() && f.model->foldersArray().isEmpty());
    EXPECT_FALSE(f.model->fullyLoaded());
    // A move of this device can never be undone on the next one.
    EXPECT_TRUE(f.model->undoArray().isEmpty() && f.model->undoPath().isEmpty());
}

TEST(DeviceModelLifecycle, WorkEndingAfterItsDeviceLeftRunsOnceTheDepartureIsTakenIn)
{
    ModelFixture f;
    f.start();
    const unsigned sequence = f.model->connectionSequence();
    f.log.take();
    // Asked before the model has heard of the departure, and while its steps are under way.
    f.model->afterDeparture(sequence, [&] { f.log.add("before"); });
    f.unplug();
    f.model->afterDeparture(sequence, [&] { f.log.add("during"); });
    EXPECT_FALSE(f.log.contains("before") || f.log.contains("during"));
    f.log.take();
    f.dispatcher.advance(100);
    EXPECT_EQ(f.log.take(), (Calls{"window.showImageConnectDevice", "before", "during"}));
    // Asked once they are over: at once.
    f.model->afterDeparture(sequence, [&] { f.log.add("after"); });
    EXPECT_EQ(f.log.take(), Calls{"after"});
}

TEST(DeviceModelLifecycle, AnAutomaticBackupCutByTheDeviceLeavingSaysSo)
{
    ModelFixture f;
    f.defaults.setBool("autoBackup", true);
    f.create();
    f.useBackupScript("touch '" + f.dir.file("started") + "'; while [ ! -e '" + f.dir.file("go") +
                      "' ]; do sleep 0.01; done; exit 1");
    ASSERT_TRUE(f.dispatcher.runUntil([&] { return f.exists(f.dir.file("started")); }));
    f.manager->unplug(f.device.udid());
    ASSERT_TRUE(f.dispatcher.runUntil([&] { return !f.model->isDeviceConnected(); }));
    f.dir.write("go", "");
    f.finishWorkers();
    ASSERT_EQ(f.presenter.shown.size(), 1u);
    EXPECT_EQ(f.presenter.shown[0].messageText, "There was an Error Backing Up the Device.");
    EXPECT_NE(f.presenter.shown[0].informativeText.indexOf(
                  "The device was disconnected during the backup. Connect it again to make a new backup."),
              -1)
        << f.presenter.shown[0].informativeText.toStdString();
}

TEST(DeviceModelLifecycle, AutomaticBackupRunsOnAWorkerWithTheSheetShown)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing backup" : "backup");
        ModelFixture f;
        f.defaults.setBool("autoBackup", true);
        f.create();
        // The backup waits until the test lets it finish.
        f.useBackupScript("while [ ! -e '" + f.dir.file("go") + "' ]; do sleep 0.01; done; exit " +
                          (fails ? "1" : "0"));
        const std::string backingUp = "window.showLoading(0,Backing up device, please wait...,1)";
        ASSERT_TRUE(f.dispatcher.runUntil([&] { return f.log.contains(backingUp); }));

        const Calls setUp = interfaceCalls(f.log.take());
        ASSERT_FALSE(setUp.empty());
        EXPECT_EQ(setUp.back(), backingUp);
        // The main thread goes on while the backup runs.
        f.dispatcher.advance(2000);
        EXPECT_EQ(f.log.take(), (Calls{"browser.setInitialPath", "window.hideImageConnectDevice"}));
        // The set-up's own workers end; the backup's goes on.
        EXPECT_TRUE(f.dispatcher.runUntil([&] { return f.workers.running() == 1; }));

        f.dir.write("go", "");
        f.finishWorkers();
        const Calls afterwards = interfaceCalls(f.log.take());
        ASSERT_FALSE(afterwards.empty());
        EXPECT_EQ(afterwards.back(), "window.hideLoading");
        EXPECT_EQ(f.model->mobileDevice().isBackupDone(), !fails);
        // A failed backup is told and logged; a good one passes in silence.
        if (fails) {
            EXPECT_EQ(f.alertTitles(), std::vector<std::string>{"There was an Error Backing Up the Device."});
            EXPECT_NE(f.errorLog().find("Error in backupDevice"), std::string::npos);
        } else {
            EXPECT_TRUE(f.presenter.shown.empty());
            EXPECT_TRUE(f.errorLog().empty());
        }
    }
}

TEST(DeviceModelLifecycle, WithoutAutomaticBackupNoSheetIsShown)
{
    ModelFixture f;
    f.start();
    f.finishWorkers();
    EXPECT_TRUE(f.log.startingWith("window.showLoading").empty());
    EXPECT_EQ(f.workers.running(), 0);
}

TEST(DeviceModelLifecycle, ConnectionErrorsRaisedOnAWorkerAreShownOnTheMainThread)
{
    ModelFixture f;
    f.start();
    f.simulated()->faults().update([](auto& faults) { faults.failConnect = true; });
    std::thread worker([&] { f.model->mobileDevice().connectDevice(false); });
    worker.join();
    EXPECT_TRUE(f.presenter.shown.empty());

    f.dispatcher.runPending();
    ASSERT_EQ(f.presenter.shown.size(), 1u);
    EXPECT_EQ(f.presenter.shown[0].messageText, "Connection Error");
    EXPECT_EQ(f.presenter.shown[0].informativeText, "Connection failed : Can't connect to device.");
    EXPECT_EQ(f.presenter.threads[0], std::this_thread::get_id());
}

TEST(DeviceModelLifecycle, ProgressEventsFeedTheCopyIndicator)
{
    ModelFixture f;
    f.start();
    f.log.take();
    f.model->onDeviceEvent(iOSDeviceEventProgress, "37.5", "Copying 1 of 2 items");
    f.model->onDeviceEvent(iOSDeviceEventProgress, "not a number", "Copying 2 of 2 items");
    f.model->onDeviceEvent(99, "ignored", "");
    EXPECT_EQ(f.log.take(), (Calls{"window.updateCopyIndicator(37,Copying 1 of 2 items)",
                                   "window.updateCopyIndicator(0,Copying 2 of 2 items)"}));
}

TEST(DeviceModelLifecycle, ScratchCopiesGoIntoThePrivateTemporaryFolderAndTheCacheFolderIsMadeWithItsParents)
{
    ModelFixture f;
    // The folder handed in is alone in its parent, so that anything made beside it shows.
    f.settings.temporaryFolder = f.dir.file("private/tmp");
    std::filesystem::create_directories(f.settings.temporaryFolder);
    f.settings.cacheFolder = f.dir.file("data/deep/er/Quenbar");
    f.device.writeFile("Media/DCIM/photo.jpg", "jpeg");
    f.device.writeFile("Media/iTunes_Control/Music/F01/ABCD.mp3", "mp3");
    f.start();
    EXPECT_TRUE(f.exists(f.settings.cacheFolder + "/apps_cache.plist"));

    f.onWorker([&] { EXPECT_TRUE(f.model->openFile("/DCIM/photo.jpg")); });
    auto track = std::make_shared<iPodTrackObj>();
    track->path = "/iTunes_Control/Music/F01/ABCD.mp3";
    const QString trackCopy = f.model->copyTrackToTempFolder(track).value("Info").toString();
    ASSERT_EQ(f.workspace.opened.size(), 1u);
    for (const QString& copy : {f.workspace.opened[0], trackCopy}) {
        EXPECT_TRUE(copy.startsWith(QString::fromStdString(f.settings.temporaryFolder + "/"))) << copy.toStdString();
        EXPECT_TRUE(f.exists(copy.toStdString()));
    }
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.file("private")))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"tmp"});
}

TEST(DeviceModelLifecycle, TextAndDateHelpers)
{
    EXPECT_EQ(iPhoneOsHandler::convertCStringToNSString(nullptr), QString(""));
    EXPECT_EQ(iPhoneOsHandler::convertCStringToNSString("Caf\xc3\xa9"), QString::fromUtf8("Caf\xc3\xa9"));
    EXPECT_EQ(iPhoneOsHandler::convertCStringToNSString("\xff\xfe"), std::nullopt);

    ModelFixture f;
    f.start(); // hands the locale "C" to the date texts
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(iPhoneOsHandler::getFormattedDate(0, true), std::nullopt);
    EXPECT_EQ(iPhoneOsHandler::getFormattedDate(-1, false), std::nullopt);
    EXPECT_EQ(iPhoneOsHandler::getFormattedDate(1000000000, false), QString("09/09/01"));
    EXPECT_EQ(iPhoneOsHandler::getFormattedDate(1000000000, true), QString("09/09/01 01:46:40"));
}

TEST(DeviceModelLifecycle, ExceptionsInTheSetUpAndThePlaceSwitchGoToTheErrorLog)
{
    ModelFixture f;
    f.viewers.failAttach = true;
    f.start();
    EXPECT_NE(f.errorLog().find("Error in deviceConnected"), std::string::npos);
    EXPECT_TRUE(f.log.contains("viewers.attachDataSources"));
    EXPECT_FALSE(f.log.contains("leftPane.installiOSDataSource"));
    EXPECT_EQ(f.dispatcher.pendingTimers(), 0u);

    f.leftPane.failSelection = true;
    f.model->connectToProperPartition();
    f.dispatcher.runPending();
    EXPECT_NE(f.errorLog().find("Error in connectToProperPartition"), std::string::npos);
    EXPECT_TRUE(f.presenter.shown.empty());
    EXPECT_FALSE(f.model->fullyLoaded());
}

TEST(DeviceModelLifecycle, KeptPropertiesStartAsMadeAndTheRootStatusIsAlwaysTheMediaPartition)
{
    ModelFixture f;
    f.start();
    EXPECT_TRUE(f.model->sendPercentUpdates());
    EXPECT_EQ(f.model->deviceName(), QString());
    EXPECT_FALSE(f.model->backupPass());
    EXPECT_FALSE(f.model->copiedFiles());

    for (int status : {QBPartitionRoot, QBPartitionApp, QBPartitionQuenbarFolder}) {
        f.model->setRootPartition(QBPartitionRoot);
        f.model->setRootStatus(status);
        EXPECT_EQ(f.model->saveStatus(), QBPartitionMedia) << status;
    }
}
