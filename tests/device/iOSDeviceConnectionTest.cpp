/*
 * Runs a device session against a simulated device and checks how it connects, reports failures,
 * follows plugging and unplugging, and moves between the media partition, the root partition and
 * an app's container. A test arranges the simulated device, starts the session, then reads its
 * state, its latest error and the events the fixture recorded. Faults written to the device before
 * the start meet the first connection, while those set through the simulated platform meet a
 * session already running. Plugging and unplugging are judged after the dispatcher has run its
 * pending work. The later tests drop the file connection of a plugged-in device and check when it
 * is reopened.
 */
#include "SessionFixture.h"

#include "platform/mobiledevice/simulated/SimulatedFaultSettings.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using platform::mobiledevice::SimulatedFaultSettings;

TEST(iOSDeviceConnection, AUsbDeviceConnectsWithItsValues)
{
    SessionFixture f;
    f.device.set("Model", "iPhone4,1");
    f.start();
    ASSERT_TRUE(f.session->isConnected());
    // One event and no more: a clean connection raises nothing beside Connected. The assertion
    // also guards the indexing below.
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].event, iOSDeviceEventConnected);
    EXPECT_EQ(f.events[0].text, "Connected");
    EXPECT_EQ(f.session->getDeviceName(), "Test iPhone");
    EXPECT_EQ(f.session->getSerialNumber(), "88041TESTA4S");
    EXPECT_EQ(f.session->getProductVersion(), "6.1.3");
    EXPECT_EQ(f.session->getIOSMajorVersion(), 6);
    EXPECT_EQ(f.session->getModelIdentifier(), "iPhone4,1");
    EXPECT_EQ(f.session->getModelName(), "iPhone 4S");
    EXPECT_TRUE(f.session->isIPhone());
    EXPECT_TRUE(f.session->hasPhoneData());
    // A device that is not jailbroken opens on its media partition; a jailbroken one starts on the
    // root partition instead, as later tests show.
    EXPECT_TRUE(f.session->isOnMediaPartition());
    EXPECT_FALSE(f.session->isJailbroken());
}

TEST(iOSDeviceConnection, EachFailingStepHasItsCodeTextAndEvent)
{
    // The two file service texts have no space before the colon, unlike the other failures. They
    // are compared whole, so a change to the wording or spacing of either side fails the test.
    const std::string afcService = "Connection failed: Error connecting to AFC service. Try to disconnect and "
                                   "reconnect your device or restart both your computer and your device.";
    const std::string afcOpen = "Connection failed: Error opening connection to AFC service. Try to disconnect and "
                                "reconnect your device or restart both your computer and your device.";
    struct Row {
        const char* name;
        // Runs before the session starts, so the fault or value is in place when the first
        // connection is tried.
        std::function<void(SessionFixture&)> arrange;
        // Not unique to a step: connect, session and both file service failures share 2, so the
        // text is what tells them apart. A locked device gives 3, an invalid pairing 4 and a
        // refused version 5.
        int code;
        std::string text;
    };
    const Row rows[] = {
        {"connect",
         [](SessionFixture& f) {
             SimulatedFaultSettings s;
             s.failConnect = true;
             f.device.writeFaults(s);
         },
         2, "Connection failed : Can't connect to device."},
        {"passcode", [](SessionFixture& f) { f.device.set("Paired", false).set("PasscodeLocked", true); }, 3,
         "Connection failed : Your device is locked with a Passcode. Please unlock it, disconnect it and reconnect it."},
        {"pairing",
         [](SessionFixture& f) {
             SimulatedFaultSettings s;
             s.pairingNeverValidates = true;
             f.device.writeFaults(s);
         },
         4,
         "Connection failed : Pairing is not valid. Make sure your run iTunes with your device connected at least once."},
        {"session",
         [](SessionFixture& f) {
             SimulatedFaultSettings s;
             s.failSessionStart = true;
             f.device.writeFaults(s);
         },
         2, "Connection failed : Error starting session."},
        {"version", [](SessionFixture& f) { f.device.setValue("ProductVersion", "7.0"); }, 5,
         "Connection failed : iPhone OS / iOS (7.0) not supported."},
        {"two-digit version", [](SessionFixture& f) { f.device.setValue("ProductVersion", "10.0"); }, 5,
         "Connection failed : iPhone OS / iOS (10.0) not supported."},
        {"afc service",
         [](SessionFixture& f) {
             SimulatedFaultSettings s;
             s.failServices = {"com.apple.afc"};
             f.device.writeFaults(s);
         },
         2, afcService},
        {"afc open",
         [](SessionFixture& f) {
             SimulatedFaultSettings s;
             // Unlike the row above, the service is not listed as failing here; opening the
             // connection to it is what fails, with the same code but a different text.
             s.failAfcOpen = true;
             f.device.writeFaults(s);
         },
         2, afcOpen},
    };
    for (const Row& row : rows) {
        // A fresh fixture for each row keeps the faults and events of one row out of the next.
        SessionFixture f;
        row.arrange(f);
        f.start();
        EXPECT_FALSE(f.session->isConnected()) << row.name;
        EXPECT_TRUE(f.eventsOf(iOSDeviceEventConnected).empty()) << row.name;
        EXPECT_EQ(f.session->getLatestErrorCode(), row.code) << row.name;
        EXPECT_EQ(f.session->getLatestErrorMessage(), row.text) << row.name;
        // A failure is raised once as an event and also kept as the latest error, with the same
        // text in both places.
        const auto errors = f.eventsOf(iOSDeviceEventError);
        // Each is told to the user, the file service's failures too.
        ASSERT_EQ(errors.size(), 1u) << row.name;
        EXPECT_EQ(errors[0].text, row.text) << row.name;
    }
}

TEST(iOSDeviceConnection, ARefusedSubscriptionIsReported)
{
    SessionFixture f;
    // The folder does not exist, so the subscription for device callbacks fails and the start
    // itself returns false, before a device comes into play.
    EXPECT_FALSE(f.start(f.dir.file("no-such-folder")));
    const std::string text = "Error registering for callbacks from device. Please restart both your device and your "
                             "computer to fix this problem.";
    EXPECT_EQ(f.session->getLatestErrorCode(), 1);
    EXPECT_EQ(f.session->getLatestErrorMessage(), text);
    const auto errors = f.eventsOf(iOSDeviceEventError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, text);
}

TEST(iOSDeviceConnection, AReconnectOnAWorkerRaisesItsErrorThere)
{
    SessionFixture f;
    // Jailbroken so that the session starts on the root partition. The move to the media partition
    // below then has to reconnect, which is where the fault strikes.
    f.device.makeJailbroken();
    f.start();
    ASSERT_TRUE(f.session->isOnRootPartition());
    // Drops the Connected event of the start, leaving the list to what the worker causes.
    f.clearEvents();
    // Set after the start, as the first connection has to succeed for there to be one to replace.
    f.simulated()->faults().update([](SimulatedFaultSettings& s) { s.failConnect = true; });
    // Written by the worker and read after join(), which orders the two accesses, so no lock is
    // needed.
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        EXPECT_FALSE(f.session->connectToMediaPartition());
    });
    worker.join();
    const auto errors = f.eventsOf(iOSDeviceEventError);
    // Without this check an empty list would pass, since the loop below would compare nothing. How
    // many errors are raised is left open.
    ASSERT_FALSE(errors.empty());
    for (const auto& e : errors) {
        EXPECT_EQ(e.text, "Connection failed : Can't connect to device.");
        // The event is recorded on the thread that asked for the move, not handed over to the
        // test's main thread.
        EXPECT_EQ(e.thread, workerId);
    }
}

TEST(iOSDeviceConnection, PartitionsAskedForAndKeptOverAReconnection)
{
    enum class Move { None, Media, Root };
    struct Row {
        const char* name;
        bool jailbroken;
        Move move;
        bool onRoot;
        // Tells whether the media partition was asked for, not whether it is open: a plain device
        // is on its media partition and still reports false.
        bool wantsMedia;
    };
    const Row rows[] = {
        {"plain device", false, Move::None, false, false},
        {"plain device asked for root", false, Move::Root, false, false},
        {"jailbroken device", true, Move::None, true, false},
        {"jailbroken device asked for media", true, Move::Media, false, true},
    };
    for (const Row& row : rows) {
        SessionFixture f;
        if (row.jailbroken)
            f.device.makeJailbroken();
        f.start();
        if (row.move != Move::None) {
            // Asking a plain device for its root partition returns true as well, although it stays
            // on the media partition. Callers have to look at isOnRootPartition() to learn where
            // they ended up.
            EXPECT_TRUE(row.move == Move::Media ? f.session->connectToMediaPartition()
                                                : f.session->connectToRootPartition())
                << row.name;
        }
        // Unplugged and plugged in again, the device opens where it was last asked to.
        for (const char* when : {"after the move", "after a reconnection"}) {
            ASSERT_TRUE(f.session->isConnected()) << row.name << " " << when;
            EXPECT_EQ(f.session->isOnRootPartition(), row.onRoot) << row.name << " " << when;
            EXPECT_EQ(f.session->isOnMediaPartition(), !row.onRoot) << row.name << " " << when;
            EXPECT_EQ(f.session->isJailbroken(), row.jailbroken) << row.name << " " << when;
            EXPECT_EQ(f.session->wantsMediaPartition(), row.wantsMedia) << row.name << " " << when;
            ASSERT_TRUE(f.manager->unplug(f.device.udid()));
            // Run between the two calls so that the removal is handled before the device appears
            // again.
            f.dispatcher.runPending();
            ASSERT_TRUE(f.manager->plugIn(f.device.udid()));
            f.dispatcher.runPending();
        }
    }
}

TEST(iOSDeviceConnection, VersionRule)
{
    struct Row {
        // A QVariant rather than a string, so that a row can stand for a device that gives no
        // version.
        QVariant version;
        bool connected;
        // The major version is filled in even when the device is refused: 7.0.4 does not connect
        // but still reports 7. A device without a version is accepted and reports -1.
        int major;
    };
    const Row rows[] = {
        {"6.1.6", true, 6}, {"5.0", true, 5}, {"3.1.3", true, 3}, {QVariant(), true, -1}, {"7.0.4", false, 7}};
    for (const Row& row : rows) {
        SessionFixture f;
        f.device.setValue("ProductVersion", row.version);
        f.start();
        EXPECT_EQ(f.session->isConnected(), row.connected) << row.version.toString().toStdString();
        EXPECT_EQ(f.session->getIOSMajorVersion(), row.major) << row.version.toString().toStdString();
    }
}

TEST(iOSDeviceConnection, OnlyTheConnectedUsbDeviceIsFollowed)
{
    SessionFixture f;
    // Placed in the same devices folder before the start, so the session has both devices before
    // it and must choose the right one.
    testsupport::SimulatedDeviceFixture network(f.dir.file("devices"), "1111111111111111111111111111111111111111");
    network.set("InterfaceType", 2);
    f.start();
    ASSERT_TRUE(f.session->isConnected());
    EXPECT_EQ(f.session->getDeviceIdentifier(), f.device.udid()); // the network device was ignored
    EXPECT_EQ(f.events.size(), 1u);

    testsupport::SimulatedDeviceFixture second(f.dir.file("devices"), "2222222222222222222222222222222222222222");
    // Cleared so that the check after the three calls below covers the other devices alone.
    f.clearEvents();
    ASSERT_TRUE(f.manager->plugIn(second.udid()));
    f.dispatcher.runPending();
    ASSERT_TRUE(f.manager->unplug(second.udid()));
    // The device passed over at the start must not be mistaken for the connected one when it goes
    // either.
    ASSERT_TRUE(f.manager->unplug(network.udid()));
    f.dispatcher.runPending();
    EXPECT_TRUE(f.events.empty()); // neither the second device nor its removal
    EXPECT_TRUE(f.session->isConnected());

    ASSERT_TRUE(f.manager->unplug(f.device.udid()));
    f.dispatcher.runPending();
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].event, iOSDeviceEventDisconnected);
    EXPECT_EQ(f.events[0].text, "Disconnected");
    EXPECT_FALSE(f.session->isConnected());
    // The serial number and version are emptied on removal while the name stays, so a name that is
    // not empty does not mean a device is connected.
    EXPECT_EQ(f.session->getSerialNumber(), "");
    EXPECT_EQ(f.session->getIOSMajorVersion(), -1);
    EXPECT_EQ(f.session->getDeviceName(), "Test iPhone"); // kept until the next device

    // Plugged in again, it connects again.
    ASSERT_TRUE(f.manager->plugIn(f.device.udid()));
    f.dispatcher.runPending();
    EXPECT_TRUE(f.session->isConnected());
}

TEST(iOSDeviceConnection, IgnoredEventsWhileAMediaLibraryIsShown)
{
    SessionFixture f;
    f.start();
    f.session->setIgnoreDeviceEvents(true);
    ASSERT_TRUE(f.manager->unplug(f.device.udid()));
    f.dispatcher.runPending();
    // The removal has been handled by now, since the dispatcher ran, yet no Disconnected event
    // came of it.
    EXPECT_TRUE(f.eventsOf(iOSDeviceEventDisconnected).empty());
    f.session->setIgnoreDeviceEvents(false);
}

TEST(iOSDeviceConnection, PartitionMovesOfAJailbrokenDevice)
{
    SessionFixture f;
    f.device.makeJailbroken();
    // The Root and Media folders of the simulated device are the tops of its two partitions, so
    // this file is /etc/hosts on the root partition.
    f.device.writeFile("Root/etc/hosts", "127.0.0.1 localhost\n");
    f.device.writeFile("Media/DCIM/100APPLE/IMG_0001.JPG", "jpeg");
    f.start();
    ASSERT_TRUE(f.session->isConnected());
    EXPECT_TRUE(f.session->isJailbroken());
    EXPECT_TRUE(f.session->isOnRootPartition());
    EXPECT_TRUE(f.session->isDirectory("/etc"));

    ASSERT_TRUE(f.session->connectToMediaPartition());
    EXPECT_TRUE(f.session->isOnMediaPartition());
    EXPECT_TRUE(f.session->isJailbroken());
    EXPECT_TRUE(f.session->isDirectory("/DCIM"));
    // Paths are resolved on the partition that is open, so the same path exists before the move
    // and is missing after it.
    EXPECT_FALSE(f.session->isDirectory("/etc"));

    // Already there: nothing is reopened, so a failing service does not matter.
    SimulatedFaultSettings faults;
    faults.failServices = {"com.apple.afc"};
    // Replaces the whole settings in one update, so a fault set earlier would not linger beside
    // this one.
    f.simulated()->faults().update([&](SimulatedFaultSettings& s) { s = faults; });
    EXPECT_TRUE(f.session->connectToMediaPartition());
    // Cleared before the move back to the root partition, which is meant to run without a fault.
    f.simulated()->faults().clear();

    ASSERT_TRUE(f.session->connectToRootPartition());
    EXPECT_TRUE(f.session->isOnRootPartition());
}

TEST(iOSDeviceConnection, AppContainers)
{
    SessionFixture f;
    f.device.addUserApp("com.example.notes", "Pocket Notes", "1.0");
    f.device.writeFile("Apps/com.example.notes/Documents/todo.txt", "milk");
    f.start();
    ASSERT_TRUE(f.session->connectToApp("com.example.notes"));
    // An app's container counts as neither partition, so a false answer from one of these two
    // checks does not imply the other.
    EXPECT_FALSE(f.session->isOnMediaPartition());
    EXPECT_FALSE(f.session->isOnRootPartition());
    // The path starts at the app's container, not at a partition: the file was written below
    // Apps/com.example.notes.
    EXPECT_TRUE(f.session->fileExists("/Documents/todo.txt"));

    f.simulated()->faults().update([](SimulatedFaultSettings& s) { s.failHouseArrest = true; });
    // The app is already open, yet asking for it again goes through the service once more and
    // fails. The media partition differs here, as asking for it twice reopens nothing.
    EXPECT_FALSE(f.session->connectToApp("com.example.notes"));
    EXPECT_EQ(f.session->getLatestErrorCode(), 2);
    EXPECT_EQ(f.session->getLatestErrorMessage(),
              "Connection failed: Error starting Application service.\nPlease disconnect and reconnect your device "
              "or restart Quenbar to connect again to your apps.");
    EXPECT_TRUE(f.eventsOf(iOSDeviceEventError).empty()); // the caller reports it
}

TEST(iOSDeviceConnection, AnOperationKeepsItsConnectionAcrossAPartitionSwitch)
{
    SessionFixture f;
    f.device.makeJailbroken();
    f.device.writeFile("Root/a.txt", "root file");
    f.start();
    // The shared pointer keeps the old connection object alive after the session has put another
    // in its place.
    const auto held = f.session->currentAfc();
    ASSERT_TRUE(f.session->connectToMediaPartition());
    // The old connection is still whole for the thread that holds it.
    platform::mobiledevice::AfcInfo info;
    EXPECT_TRUE(held->fileInfo("/a.txt", info));
    // The same path through the session now looks on the media partition, where there is no such
    // file, so the two answers show two separate connections.
    EXPECT_FALSE(f.session->fileExists("/a.txt"));
}

namespace {
// The device drops the session's file connection and stays plugged in; the
// dropped connection is returned for the test to hold.
std::shared_ptr<iOSDevice::AfcConnection> dropConnection(SessionFixture& f)
{
    // May be null when the session has no file connection, which is why the callers' checks start
    // with the pointer. Interrupting marks the connection as lost but leaves it in the session,
    // which acts on it at its next operation.
    auto afc = f.session->currentAfc();
    if (afc)
        afc->interrupt();
    return afc;
}
} // namespace

TEST(iOSDeviceConnection, AConnectionTheDeviceDroppedIsOpenedAgainInTheSamePlace)
{
    // Each place holds a file the others do not; a jailbroken device starts on the root file system.
    struct Row {
        const char* path;
        // Takes the session to the place under test. The root row has nothing to do, because a
        // jailbroken device is there from the start.
        std::function<bool(iOSDevice&)> open;
        // Both are false for the app's container, which is neither partition.
        bool media, root;
    };
    const Row rows[] = {
        {"/only-root.txt", [](iOSDevice&) { return true; }, false, true},
        {"/only-media.txt", [](iOSDevice& s) { return s.connectToMediaPartition(); }, true, false},
        {"/only-app.txt", [](iOSDevice& s) { return s.connectToApp("com.example.notes"); }, false, false},
    };
    for (const Row& row : rows) {
        SessionFixture f;
        f.device.makeJailbroken().addUserApp("com.example.notes", "Pocket Notes", "1.0");
        for (const char* file : {"Media/only-media.txt", "Root/only-root.txt", "Apps/com.example.notes/only-app.txt"})
            f.device.writeFile(file, "x");
        f.start();
        ASSERT_TRUE(row.open(*f.session)) << row.path;
        f.clearEvents();
        const auto held = dropConnection(f);
        ASSERT_TRUE(held && held->isLost());

        // This call is what brings about the reopening. The file exists in one place only, so a
        // connection reopened elsewhere would answer false.
        EXPECT_TRUE(f.session->fileExists(row.path)) << row.path;
        EXPECT_EQ(f.session->isOnMediaPartition(), row.media) << row.path;
        EXPECT_EQ(f.session->isOnRootPartition(), row.root) << row.path;
        // The lost connection is still held here, so its address cannot have been reused and
        // differing pointers do mean a new connection.
        EXPECT_NE(f.session->currentAfc(), held) << row.path;
        // The reopening is silent: the user is shown neither a second Connected nor an error.
        EXPECT_TRUE(f.events.empty()) << row.path;
    }
}

TEST(iOSDeviceConnection, AFailedReopeningIsNotRepeatedAndSetsNoError)
{
    SessionFixture f;
    f.device.writeFile("Media/a.txt", "a");
    f.start();
    f.clearEvents();
    // Set before the connection is dropped, so the reopening that the listing sets off cannot get
    // its service.
    f.simulated()->faults().update([](SimulatedFaultSettings& s) { s.failServices = {"com.apple.afc"}; });
    dropConnection(f);
    std::vector<std::string> names;
    EXPECT_FALSE(f.session->getDirectoryListing("/", names));
    // The failed reopening leaves no file connection at all. That differs from a session that will
    // not start, where the lost connection is kept and tried again.
    EXPECT_FALSE(f.session->isAFCOpen());
    EXPECT_EQ(f.session->getLatestErrorCode(), 0);
    EXPECT_EQ(f.session->getLatestErrorMessage(), "");
    EXPECT_TRUE(f.events.empty());

    // Opening the place again is the caller's choice from here on.
    f.simulated()->faults().update([](SimulatedFaultSettings& s) { s.failServices.clear(); });
    // The service would work again, but no lost connection is left to set off a reopening, so the
    // operation simply fails. An explicit connect is needed first.
    EXPECT_FALSE(f.session->fileExists("/a.txt"));
    ASSERT_TRUE(f.session->connectToMediaPartition());
    EXPECT_TRUE(f.session->fileExists("/a.txt"));
}

// An operation that needs the connection while another is opening a lost one
// again takes the new connection once it is open, never none: a folder listed
// then would otherwise be refused, and shown empty.
TEST(iOSDeviceConnection, AnOperationMeetingAReopeningTakesTheNewConnection)
{
    SessionFixture f;
    f.device.writeFile("Media/a.txt", "a");
    f.start();
    f.clearEvents();
    const auto lost = dropConnection(f);
    // Each step of the reopening takes a while, so the other operation comes in its midst.
    f.simulated()->faults().update([](SimulatedFaultSettings& s) { s.requestLatencyMs = 200; });
    std::thread reopening([&] { EXPECT_TRUE(f.session->fileExists("/a.txt")); });
    // Waits until the session reports no open file connection, so that the next call falls into
    // the gap between the lost connection and the new one.
    const bool letGo = testsupport::pollUntil([&] { return !f.session->isAFCOpen(); }, std::chrono::milliseconds(1));
    // Has to wait for the reopening to finish: a null pointer or the lost connection here would
    // mean that it returned from the gap.
    const auto afc = f.session->currentAfc();
    // Joined before the assertions, because a failing ASSERT returns at once and destroying a
    // thread that is still joinable ends the process.
    reopening.join();
    ASSERT_TRUE(letGo);
    ASSERT_TRUE(afc);
    EXPECT_NE(afc, lost);
    EXPECT_FALSE(afc->isLost());
    EXPECT_TRUE(f.events.empty());
}

// The device stopped answering on its file connection, and does not answer
// the session either: each operation fails at once, and the first after the
// device answers again serves.
TEST(iOSDeviceConnection, ALostConnectionIsOpenedAgainOnceTheDeviceAnswers)
{
    SessionFixture f;
    f.device.writeFile("Media/a.txt", "a");
    f.start();
    f.clearEvents();
    dropConnection(f);
    f.simulated()->faults().update([](SimulatedFaultSettings& s) { s.failSessionStart = true; });
    std::vector<std::string> names;
    // Two rounds show that a failed attempt does not use up the chance to try again.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(f.session->getDirectoryListing("/", names));
        const auto afc = f.session->currentAfc();
        // The lost connection stays in the session, and that is what lets a later operation try
        // the reopening again.
        EXPECT_TRUE(afc && afc->isLost());
    }

    f.simulated()->faults().clear();
    // No explicit connect comes before this: the listing itself reopens the connection and is then
    // served by it.
    EXPECT_TRUE(f.session->getDirectoryListing("/", names));
    EXPECT_TRUE(f.session->fileExists("/a.txt"));
    EXPECT_TRUE(f.session->isOnMediaPartition());
    // The failed rounds left no error behind, so a caller cannot learn of them from the latest
    // error code.
    EXPECT_EQ(f.session->getLatestErrorCode(), 0);
    EXPECT_TRUE(f.events.empty());
}

TEST(iOSDeviceConnection, ModelNames)
{
    struct Row {
        QVariant model;
        const char* name;
    };
    // An identifier without a name of its own is returned as it is, as iPhone5,1 shows. A device
    // that gives no model at all is called Unknown Device.
    const Row rows[] = {{"iPod4,1", "iPod touch 4"},
                        {"iPad2,3", "iPad 2"},
                        {"iPhone5,1", "iPhone5,1"},
                        {"AppleTV3,1", "Apple TV 3"},
                        {QVariant(), "Unknown Device"}};
    for (const Row& row : rows) {
        SessionFixture f;
        f.device.set("Model", row.model);
        f.start();
        EXPECT_EQ(f.session->getModelName(), row.name);
    }
}
