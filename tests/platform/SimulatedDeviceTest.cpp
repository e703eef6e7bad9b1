/*
 * Exercises a simulated device from connecting and pairing through services, apps, icons and
 * notifications to its faults and its removal. The device is backed by the fixture's folder, and
 * tests change that folder while the device is in use to see that the next call follows. Steps
 * depend on each other: services need a session, a session needs a connection and a valid pairing,
 * and file access needs a service. Faults are tried in two ways, set in the device object and read
 * from faults.plist, and both have to act alike.
 */
#include "SimulatedDeviceTestBase.h"

#include "platform/mobiledevice/simulated/SimulatedFaults.h"
#include "support/HangBound.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using platform::mobiledevice::AfcFileHandle;
using platform::mobiledevice::AfcLockOp;
using platform::mobiledevice::AfcOpenMode;
using platform::mobiledevice::IconOutcome;
using platform::mobiledevice::SimulatedFaultSettings;

namespace {
const char* const kSyncCancel = "com.apple.itunes-client.syncCancelRequest";

class SimulatedDeviceTest : public SimulatedDeviceTestBase {
protected:
    void SetUp() override
    {
        fixture.addUserApp("com.example.TrailLog", "Trail Log", "1.0");
        fixture.writeFile("Apps/com.example.TrailLog/Documents/route.gpx", "<gpx/>");
        // The hex escape ends at P, which is not a hex digit, so the data begins with the single
        // byte 0x89.
        fixture.writeFile("Icons/com.example.TrailLog.png", "\x89PNG icon");
        // Larger than the 1000-byte buffers used below, so that faults can strike in the middle of
        // the file.
        fixture.writeFile("Media/big.bin", std::string(3000, 'b'));
        device = plugIn();
    }

    // Both ways replace the settings as a whole, so apply({}, viaFile) lifts the faults set
    // before. The file needs no call on the device, which has to notice it by itself.
    void apply(const SimulatedFaultSettings& faults, bool viaFile)
    {
        if (viaFile)
            fixture.writeFaults(faults);
        else
            device->faults().update([&](SimulatedFaultSettings& settings) { settings = faults; });
    }

    std::shared_ptr<SimulatedDevice> device;
};
} // namespace

TEST_F(SimulatedDeviceTest, ConnectionPairingAndSessionComeInOrder)
{
    EXPECT_EQ(device->identifier(), fixture.udid());
    EXPECT_EQ(device->interfaceType(), platform::mobiledevice::InterfaceType::USB);
    // Before connect neither values nor a session can be had.
    EXPECT_FALSE(device->copyValue("ProductVersion"));
    EXPECT_FALSE(device->startSession());
    ASSERT_TRUE(device->connect());
    EXPECT_EQ(platform::plistStringValue(device->copyValue("ProductVersion").get()), "6.1.3");
    EXPECT_FALSE(device->copyValue("NoSuchValue"));
    EXPECT_TRUE(device->isPaired());
    EXPECT_TRUE(device->validatePairing());
    EXPECT_TRUE(device->startSession());
    // Ends the session too, so a service can no longer be started.
    device->disconnect();
    EXPECT_FALSE(device->startService("com.apple.afc"));

    // A device that was never paired pairs once asked, unless it is locked.
    fixture.set("Paired", false).set("InterfaceType", 2);
    // A new object over the same folder, made after the change, because it should start out
    // unpaired.
    auto fresh = plugIn();
    EXPECT_EQ(fresh->interfaceType(), platform::mobiledevice::InterfaceType::Network);
    ASSERT_TRUE(fresh->connect());
    EXPECT_FALSE(fresh->isPaired());
    EXPECT_FALSE(fresh->validatePairing());
    EXPECT_FALSE(fresh->startSession());
    // Changed while fresh is connected; pair has to look at the present value and not at the one
    // from when it was plugged in.
    fixture.set("PasscodeLocked", true);
    EXPECT_FALSE(fresh->pair());
    fixture.set("PasscodeLocked", false);
    EXPECT_TRUE(fresh->pair());
    EXPECT_TRUE(fresh->isPaired());
    EXPECT_TRUE(fresh->validatePairing());
    // Being paired and having a valid pairing are different things: the pairing made above still
    // exists but fails validation, and without that no session starts.
    fixture.set("PairingValid", false);
    EXPECT_FALSE(fresh->validatePairing());
    EXPECT_FALSE(fresh->startSession());
}

TEST_F(SimulatedDeviceTest, ServicesOfferWhatTheDeviceHas)
{
    ASSERT_TRUE(device->connect());
    EXPECT_FALSE(device->startService("com.apple.afc")) << "a service needs a session";
    ASSERT_TRUE(ready(*device));
    EXPECT_FALSE(device->startService("com.apple.afc2")) << "not jailbroken";
    EXPECT_FALSE(device->startService("com.example.unknown"));
    // The service starts properly, so the failure of openAfc below is due to its kind.
    const auto proxyService = device->startService("com.apple.mobile.notification_proxy");
    ASSERT_TRUE(proxyService);
    EXPECT_FALSE(device->openAfc(proxyService)) << "no file system behind it";
    EXPECT_FALSE(device->openAfc(nullptr));
    EXPECT_FALSE(device->startHouseArrestService("com.example.NotInstalled"));
    // Taken as a path from Apps this would reach the existing Media folder, so the identifier must
    // not be used that way.
    EXPECT_FALSE(device->startHouseArrestService("../Media"));

    // Another device's service opens nothing here.
    testsupport::SimulatedDeviceFixture otherFixture(dir.path(), "ffffffffffffffffffffffffffffffffffffffff");
    // This device has its own session and starts the service itself, so only the mismatch of
    // devices can make openAfc refuse it.
    auto other = std::make_shared<SimulatedDevice>(otherFixture.folder());
    ASSERT_TRUE(ready(*other));
    EXPECT_FALSE(device->openAfc(other->startService("com.apple.afc")));

    // The device is already plugged in. It is expected to offer the second file service as soon as
    // the folder says so, without being plugged in again.
    fixture.makeJailbroken().writeFile("Root/etc/fstab", "/dev/disk0s1s1 / hfs ro 0 1\n");
    auto root = open(*device, "com.apple.afc2");
    ASSERT_TRUE(root);
    std::string contents;
    EXPECT_TRUE(readAll(*root, "/etc/fstab", contents));
    // The root of this connection is the Root folder, so a file that lies directly in Media is not
    // at its top.
    EXPECT_FALSE(readAll(*root, "/big.bin", contents));

    ASSERT_TRUE(ready(*device));
    const auto container = device->startHouseArrestService("com.example.TrailLog");
    ASSERT_TRUE(container);
    // The name is that of the service, not of the app whose container it opens.
    EXPECT_EQ(container->name(), "com.apple.mobile.house_arrest");
    auto app = device->openAfc(container);
    ASSERT_TRUE(app);
    EXPECT_TRUE(readAll(*app, "/Documents/route.gpx", contents));
    EXPECT_EQ(contents, "<gpx/>");
    // From the app's folder two steps up lead to the device folder and on to a file that exists,
    // so the failure comes from the path and not from a missing file.
    EXPECT_FALSE(readAll(*app, "/../../Media/big.bin", contents));
}

TEST_F(SimulatedDeviceTest, AppsAndIconsFollowTheDevicePlist)
{
    EXPECT_FALSE(device->lookupApplications()) << "no session";
    ASSERT_TRUE(ready(*device));
    auto apps = device->lookupApplications();
    ASSERT_TRUE(apps);
    // The node belongs to the dictionary in apps: it must not be freed by itself and is no longer
    // valid once apps is assigned again below.
    plist_t app = plist_dict_get_item(apps.get(), "com.example.TrailLog");
    EXPECT_EQ(platform::plistString(app, "CFBundleDisplayName"), "Trail Log");
    EXPECT_EQ(platform::plistString(app, "CFBundleVersion"), "1.0");
    EXPECT_EQ(platform::plistString(app, "ApplicationType"), "User");

    // Adding the same identifier again replaces the entry, and the next lookup has to read the new
    // version.
    fixture.addUserApp("com.example.TrailLog", "Trail Log", "1.1");
    apps = device->lookupApplications();
    EXPECT_EQ(platform::plistString(plist_dict_get_item(apps.get(), "com.example.TrailLog"), "CFBundleVersion"), "1.1");

    EXPECT_EQ(device->iconPNGData("com.example.TrailLog").png, "\x89PNG icon");
    EXPECT_EQ(device->iconPNGData("com.example.TrailLog").outcome, IconOutcome::Delivered);
    EXPECT_EQ(device->iconPNGData("com.example.NoIcon").outcome, IconOutcome::NoPngData);
    // An identifier with a path in it yields no data, like an app without an icon.
    EXPECT_EQ(device->iconPNGData("../device.plist").outcome, IconOutcome::NoPngData);
}

TEST_F(SimulatedDeviceTest, NotificationsReachTheListenerOnAThreadOfItsOwn)
{
    ASSERT_TRUE(ready(*device));
    auto proxy = device->startNotificationProxy();
    ASSERT_TRUE(proxy);
    // Atomic because the listener writes them on its own thread while the test reads them.
    std::atomic<int> calls{0};
    std::atomic<bool> otherThread{false};
    const auto caller = std::this_thread::get_id();
    ASSERT_TRUE(proxy->observe(kSyncCancel));
    ASSERT_TRUE(proxy->listen([&](const std::string& name) {
        // Set before the counter goes up, so once the test sees calls at 1 the flag already holds
        // its answer.
        otherThread = std::this_thread::get_id() != caller;
        if (name == kSyncCancel)
            ++calls;
    }));
    device->postNotification("com.example.notObserved");
    device->postNotification(kSyncCancel);
    ASSERT_TRUE(testsupport::pollUntil([&] { return calls == 1; }));
    EXPECT_TRUE(otherThread);

    // The listener refers to calls and otherThread, which are declared after proxy and so
    // destroyed before it. Shutting down here ends the deliveries while both still exist.
    proxy->shutdown();
    device->postNotification(kSyncCancel);
    // There is no event to wait for when nothing should come, so a late call gets a short time to
    // show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(proxy->observe(kSyncCancel));
}

TEST_F(SimulatedDeviceTest, EachFaultSwitchFailsItsStepInProcessAndAcrossProcesses)
{
    using Step = std::function<bool(SimulatedDevice&)>;
    // Wraps an action so that it starts with a session and leaves none behind, whether it worked
    // or not; the same step can then run again from the same state. The action is captured by
    // value because the returned function outlives this call.
    const auto inSession = [](std::function<bool(SimulatedDevice&)> action) {
        return [action](SimulatedDevice& d) {
            const bool ok = ready(d) && action(d);
            d.stopSession();
            return ok;
        };
    };
    struct Case {
        const char* name;
        std::function<void(SimulatedFaultSettings&)> set;
        Step step;
    };
    // Each step takes in what has to come before it, so it works by itself when no fault is set.
    // In the session case the action just returns true, which leaves the result to ready; in the
    // pair case the device is paired already, yet asking again has to fail while it is locked.
    const Case cases[] = {
        {"connect", [](auto& f) { f.failConnect = true; }, [](SimulatedDevice& d) { return d.connect(); }},
        {"pair", [](auto& f) { f.passcodeLocked = true; }, [](SimulatedDevice& d) { return d.connect() && d.pair(); }},
        {"validate", [](auto& f) { f.pairingNeverValidates = true; },
         [](SimulatedDevice& d) { return d.connect() && d.pair() && d.validatePairing(); }},
        {"session", [](auto& f) { f.failSessionStart = true; }, inSession([](SimulatedDevice&) { return true; })},
        {"service", [](auto& f) { f.failServices = {"com.apple.afc"}; },
         inSession([](SimulatedDevice& d) { return d.startService("com.apple.afc") != nullptr; })},
        {"afc open", [](auto& f) { f.failAfcOpen = true; }, [](SimulatedDevice& d) { return open(d) != nullptr; }},
        {"house arrest", [](auto& f) { f.failHouseArrest = true; },
         inSession([](SimulatedDevice& d) { return d.startHouseArrestService("com.example.TrailLog") != nullptr; })},
        {"notification proxy", [](auto& f) { f.failNotificationProxy = true; },
         inSession([](SimulatedDevice& d) { return d.startNotificationProxy() != nullptr; })},
        {"app lookup", [](auto& f) { f.failAppLookup = true; },
         inSession([](SimulatedDevice& d) { return d.lookupApplications() != nullptr; })},
        {"icons", [](auto& f) { f.failIcons = true; }, inSession([](SimulatedDevice& d) {
             return d.iconPNGData("com.example.TrailLog").outcome == IconOutcome::Delivered;
         })},
    };
    for (const bool viaFile : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (viaFile ? " (faults.plist)" : " (in-process)"));
            // The step runs three times: working, failing under the fault, and working again. The
            // first run shows that the fault is what breaks it, the last that lifting it is enough
            // without plugging the device in again.
            ASSERT_TRUE(c.step(*device));
            SimulatedFaultSettings faults;
            c.set(faults);
            apply(faults, viaFile);
            EXPECT_FALSE(c.step(*device));
            apply({}, viaFile);
            EXPECT_TRUE(c.step(*device));
        }
    }
}

TEST_F(SimulatedDeviceTest, AFaultsFileRewrittenInPlaceAtOnceIsSeenEachTime)
{
    // Same size, same inode, within one tick of the file clock.
    SimulatedFaultSettings connectFails;
    connectFails.failConnect = true;
    SimulatedFaultSettings afcFails;
    afcFails.failAfcOpen = true;
    const std::string first = platform::plistToXml(connectFails.toPlist().get());
    const std::string second = platform::plistToXml(afcFails.toPlist().get());
    // If the two texts differed in length, the size alone would tell them apart and the test would
    // prove nothing.
    ASSERT_EQ(first.size(), second.size());
    // Two rewrites a round, forty in all, with a connect after each. The first text stops connect
    // and the second does not, so a stale reading shows up in either direction.
    for (int round = 0; round < 20; ++round) {
        fixture.writeFile("faults.plist", first);
        ASSERT_FALSE(device->connect()) << round;
        fixture.writeFile("faults.plist", second);
        ASSERT_TRUE(device->connect()) << round;
    }
}

TEST_F(SimulatedDeviceTest, TransferFaultsHitTheirFileAndOffset)
{
    for (const bool viaFile : {false, true}) {
        SCOPED_TRACE(viaFile ? "faults.plist" : "in-process");
        // Drops what the in-process pass left in the device, so that the second pass depends on
        // the file alone.
        device->faults().clear();
        fixture.writeFile("Media/other.bin", std::string(3000, 'o'));
        auto afc = open(*device);
        ASSERT_TRUE(afc);

        SimulatedFaultSettings faults;
        // The first read covers offsets 0 to 999 and passes. The second would cover 1000 to 1999,
        // which includes 1500, and fails.
        faults.readError = SimulatedFaultSettings::OffsetFault{"/big.bin", 1500};
        // Spelled differently from the path opened below, /Uploads/new.bin, and still expected to
        // match it. Ten bytes fill offsets 0 to 9; the eleventh would land on offset 10 and fails.
        faults.writeError = SimulatedFaultSettings::OffsetFault{"//Uploads/./new.bin", 10};
        apply(faults, viaFile);
        AfcFileHandle handle = 0;
        char buffer[1000];
        std::size_t done = 0;
        ASSERT_TRUE(afc->openFile("/big.bin", AfcOpenMode::ReadOnly, handle));
        EXPECT_TRUE(afc->readFile(handle, buffer, sizeof buffer, done));
        EXPECT_FALSE(afc->readFile(handle, buffer, sizeof buffer, done));
        afc->closeFile(handle);
        std::string contents;
        EXPECT_TRUE(readAll(*afc, "/other.bin", contents));
        ASSERT_TRUE(afc->makeDirectory("/Uploads"));
        ASSERT_TRUE(afc->openFile("/Uploads/new.bin", AfcOpenMode::WriteOnly, handle));
        EXPECT_TRUE(afc->writeFile(handle, "0123456789", 10, done));
        EXPECT_FALSE(afc->writeFile(handle, "x", 1, done));
        afc->closeFile(handle);
        // What was written before the fault stays in the file.
        EXPECT_EQ(testsupport::TempDir::read(fixture.path("Media/Uploads/new.bin")), "0123456789");

        faults = {};
        // These limits shorten a transfer without failing it: a read of 1000 bytes succeeds with
        // done at 7. A caller has to go on from done instead of taking success to mean that
        // everything moved.
        faults.maxReadBytes = 7;
        faults.maxWriteBytes = 5;
        apply(faults, viaFile);
        ASSERT_TRUE(afc->openFile("/big.bin", AfcOpenMode::ReadOnly, handle));
        EXPECT_TRUE(afc->readFile(handle, buffer, sizeof buffer, done));
        EXPECT_EQ(done, 7u);
        afc->closeFile(handle);
        // Whole contents now take many calls: 428 reads of 7 bytes make 2996, and one more brings
        // the last 4.
        EXPECT_TRUE(readAll(*afc, "/big.bin", contents));
        EXPECT_EQ(contents, std::string(3000, 'b'));
        ASSERT_TRUE(afc->openFile("/short.txt", AfcOpenMode::WriteOnly, handle));
        EXPECT_TRUE(afc->writeFile(handle, "0123456789", 10, done));
        EXPECT_EQ(done, 5u);
        afc->closeFile(handle);
        // The 17 characters go out as 5, 5, 5 and 2. Opening cuts the file first, so nothing of
        // the digits above remains.
        EXPECT_TRUE(writeAll(*afc, "/short.txt", "all of it arrives"));
        EXPECT_EQ(testsupport::TempDir::read(fixture.path("Media/short.txt")), "all of it arrives");
        fs::remove_all(fixture.path("Media/Uploads"));
    }
}

TEST_F(SimulatedDeviceTest, AnUnpluggedDeviceFailsEverythingAndReleasesItsLocks)
{
    auto afc = open(*device);
    ASSERT_TRUE(afc);
    ASSERT_TRUE(ready(*device));
    auto proxy = device->startNotificationProxy();
    ASSERT_TRUE(proxy);
    AfcFileHandle lock = 0, file = 0;
    ASSERT_TRUE(afc->openFile("/com.apple.itunes.lock_sync", AfcOpenMode::ReadWrite, lock));
    ASSERT_TRUE(afc->lockFile(lock, AfcLockOp::ExclusiveNonBlocking));
    ASSERT_TRUE(afc->openFile("/big.bin", AfcOpenMode::ReadOnly, file));
    int removals = 0;
    // Adds one only if the handler is given this very device, so the count checks both the number
    // of calls and the argument.
    device->setRemovalHandler([&](const auto& gone) { removals += gone == device; });

    device->unplug();
    // Unplugging a device that is already gone does nothing, and the handler does not run again.
    device->unplug();
    EXPECT_EQ(removals, 1);
    EXPECT_FALSE(device->isPluggedIn());
    char buffer[16];
    std::size_t done = 0;
    EXPECT_FALSE(afc->readFile(file, buffer, sizeof buffer, done));
    // Even closing fails: the handles went away with the connection.
    EXPECT_FALSE(afc->closeFile(file));
    platform::mobiledevice::AfcInfo info;
    EXPECT_FALSE(afc->fileInfo("/big.bin", info));
    EXPECT_FALSE(afc->deviceInfo(info));
    EXPECT_FALSE(afc->makeDirectory("/x"));
    EXPECT_FALSE(device->connect());
    EXPECT_FALSE(device->isPaired());
    EXPECT_FALSE(device->copyValue("DeviceName"));
    EXPECT_FALSE(proxy->observe(kSyncCancel));

    // The device plugged in again can take the lock its earlier connection held.
    auto again = plugIn();
    auto fresh = open(*again);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->openFile("/com.apple.itunes.lock_sync", AfcOpenMode::ReadWrite, lock));
    EXPECT_TRUE(fresh->lockFile(lock, AfcLockOp::ExclusiveNonBlocking));
}

TEST_F(SimulatedDeviceTest, TheDeviceGoesAwayAfterTheBytesAllowed)
{
    for (const bool viaFile : {false, true}) {
        SCOPED_TRACE(viaFile ? "faults.plist" : "in-process");
        apply({}, viaFile);
        // Each pass ends with its device unplugged, and such a device does not come back, so the
        // next pass needs a new one.
        device = plugIn();
        auto afc = open(*device);
        ASSERT_TRUE(afc);
        std::atomic<int> removals{0};
        device->setRemovalHandler([&](const auto&) { ++removals; });
        SimulatedFaultSettings faults;
        // The bytes of both directions add up: 1000 read and 1000 written make 2000, so the next
        // write of 1000 gets through 500 before the device goes.
        faults.unplugAfterBytes = 2500;
        apply(faults, viaFile);

        AfcFileHandle handle = 0;
        char buffer[1000];
        std::size_t done = 0;
        ASSERT_TRUE(afc->openFile("/big.bin", AfcOpenMode::ReadOnly, handle));
        EXPECT_TRUE(afc->readFile(handle, buffer, sizeof buffer, done));
        ASSERT_TRUE(afc->closeFile(handle));
        // Writes count as well.
        ASSERT_TRUE(afc->openFile("/copy.bin", AfcOpenMode::WriteOnly, handle));
        EXPECT_TRUE(afc->writeFile(handle, buffer, sizeof buffer, done));
        EXPECT_FALSE(afc->writeFile(handle, buffer, sizeof buffer, done));
        // The call fails but still reports how much was moved before the device went away.
        EXPECT_EQ(done, 500u);
        // The handler has already run when the failed write returns, so there is nothing to wait
        // for.
        EXPECT_EQ(removals, 1);
        EXPECT_FALSE(device->isPluggedIn());
        EXPECT_FALSE(afc->openFile("/big.bin", AfcOpenMode::ReadOnly, handle));
    }
}
