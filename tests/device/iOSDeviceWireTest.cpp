// The device session over the libimobiledevice backend, against a device on
// the other side of the wire, with the expectations it has over the simulated one.
#include "SessionFixture.h"
#include "TransferFiles.h"

#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "platform/mobiledevice/simulated/SimulatedFaultSettings.h"
#include "support/HangBound.h"
#include "support/wire/WireDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

using platform::mobiledevice::SimulatedFaultSettings;
using testsupport::TempDir;
using testsupport::WireDevice;

namespace {

using namespace transferfiles;

struct WireSession : SessionFixture {
    WireDevice wire {dir.file("usbmuxd.sock"), device.folder()};

    ~WireSession()
    {
        // The session and its subscription go before the device they speak to.
        session.reset();
        wire.stop();
    }

    // Serves the device and makes the session over the wire.
    bool begin()
    {
        if (!wire.start())
            return false;
        ::setenv("USBMUXD_SOCKET_ADDRESS", wire.socketAddress().c_str(), 1);
        return startWith(std::make_shared<platform::mobiledevice::LibimobiledeviceManager>(dispatcher));
    }

    // Begins and waits until the session connected or gave up.
    bool serve() { return begin() && settle(); }

    bool settle()
    {
        return dispatcher.runUntil([&] {
            return session->isConnected() || !eventsOf(iOSDeviceEventError).empty();
        }) && session->isConnected();
    }

    void replug()
    {
        wire.unplug();
        dispatcher.runUntil([&] { return !session->isConnected(); });
        clearEvents();
        wire.plugIn();
    }
};

} // namespace

TEST(iOSDeviceWire, ConnectsWithItsValues)
{
    WireSession f;
    f.device.set("Model", "iPhone4,1");
    ASSERT_TRUE(f.serve()) << f.session->getLatestErrorMessage();
    ASSERT_EQ(f.eventsOf(iOSDeviceEventConnected).size(), 1u);
    EXPECT_EQ(f.session->getDeviceName(), "Test iPhone");
    EXPECT_EQ(f.session->getSerialNumber(), "88041TESTA4S");
    EXPECT_EQ(f.session->getProductVersion(), "6.1.3");
    EXPECT_EQ(f.session->getModelIdentifier(), "iPhone4,1");
    EXPECT_EQ(f.session->getModelName(), "iPhone 4S");
    EXPECT_TRUE(f.session->isOnMediaPartition());
    EXPECT_FALSE(f.session->isJailbroken());
}

TEST(iOSDeviceWire, EachFailingStepHasItsCode)
{
    struct Row {
        const char* name;
        std::function<void(WireSession&)> arrange;
        int code;
        std::string text;
    };
    const auto faults = [](std::function<void(SimulatedFaultSettings&)> change) {
        return [change](WireSession& f) {
            SimulatedFaultSettings s;
            change(s);
            f.device.writeFaults(s);
        };
    };
    const Row rows[] = {
        {"connect", faults([](SimulatedFaultSettings& s) { s.failConnect = true; }), 2,
         "Connection failed : Can't connect to device."},
        {"passcode", [](WireSession& f) { f.device.set("Paired", false).set("PasscodeLocked", true); }, 3,
         "Connection failed : Your device is locked with a Passcode. Please unlock it, disconnect it and reconnect it."},
        {"pairing", faults([](SimulatedFaultSettings& s) { s.pairingNeverValidates = true; }), 4,
         "Connection failed : Pairing is not valid. Make sure your run iTunes with your device connected at least once."},
        {"session", faults([](SimulatedFaultSettings& s) { s.failSessionStart = true; }), 2,
         "Connection failed : Error starting session."},
        {"afc service", faults([](SimulatedFaultSettings& s) { s.failServices = {"com.apple.afc"}; }), 2,
         "Connection failed: Error connecting to AFC service. Try to disconnect and reconnect your device or restart "
         "both your computer and your device."},
        {"afc open", faults([](SimulatedFaultSettings& s) { s.failAfcOpen = true; }), 2,
         "Connection failed: Error opening connection to AFC service. Try to disconnect and reconnect your device or "
         "restart both your computer and your device."},
    };
    for (const Row& row : rows) {
        WireSession f;
        row.arrange(f);
        ASSERT_TRUE(f.begin());
        f.dispatcher.runUntil([&] { return f.session->getLatestErrorCode() != 0 || f.session->isConnected(); });
        EXPECT_FALSE(f.session->isConnected()) << row.name;
        EXPECT_EQ(f.session->getLatestErrorCode(), row.code) << row.name;
        EXPECT_EQ(f.session->getLatestErrorMessage(), row.text) << row.name;
    }
}

TEST(iOSDeviceWire, PairingRefusedOnceThenAcceptedAfterReconnecting)
{
    WireSession f;
    f.device.set("Paired", false);
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.refusePairingOnce = true; });
    EXPECT_FALSE(f.serve());
    EXPECT_EQ(f.session->getLatestErrorCode(), 3);
    EXPECT_EQ(f.session->getLatestErrorMessage(),
              "Connection failed : Your device is locked with a Passcode. Please unlock it, disconnect it and reconnect it.");
    EXPECT_FALSE(f.wire.hasPairRecord());

    f.replug();
    ASSERT_TRUE(f.settle()) << f.session->getLatestErrorMessage();
    EXPECT_TRUE(f.wire.hasPairRecord());
}

TEST(iOSDeviceWire, DevicesAboveIOS6AreRefused)
{
    WireSession f;
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.productVersion = "7.0"; });
    EXPECT_FALSE(f.serve());
    EXPECT_EQ(f.session->getLatestErrorCode(), 5);
    EXPECT_EQ(f.session->getLatestErrorMessage(), "Connection failed : iPhone OS / iOS (7.0) not supported.");
}

TEST(iOSDeviceWire, CopiesBothWaysWithProgress)
{
    WireSession f;
    const std::string content = pattern(3 * MiB + 1, 'a');
    f.device.writeFile("Media/file.bin", content);
    ASSERT_TRUE(f.serve());
    f.clearEvents();
    ASSERT_TRUE(f.session->copyFromDevice("/file.bin", f.dir.file("file.bin"), 0)) << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(f.dir.file("file.bin")), content);
    const auto progress = f.eventsOf(iOSDeviceEventProgress);
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress.back().text, "100");

    ASSERT_TRUE(f.session->copyToDevice(f.dir.file("file.bin"), "/back.bin", 0)) << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(f.media("back.bin")), content);
    EXPECT_EQ(leftovers(f.media("")), 0u);
}

TEST(iOSDeviceWire, TheDevicesCancelRequestStopsACopy)
{
    WireSession f;
    f.device.writeFile("Media/big.bin", pattern(8 * MiB, 'c'));
    ASSERT_TRUE(f.serve());
    bool posted = false;
    f.onEvent = [&](const SessionFixture::Event& e) {
        if (e.event != iOSDeviceEventProgress || posted)
            return;
        posted = true;
        // The relay answers on a thread of its own.
        testsupport::pollUntil(
            [&] {
                f.wire.postNotification("com.apple.itunes-client.syncCancelRequest");
                return f.session->isCancelRequested();
            },
            std::chrono::milliseconds(10));
    };
    EXPECT_FALSE(f.session->copyFromDevice("/big.bin", f.dir.file("big.bin"), 0));
    EXPECT_TRUE(posted);
    EXPECT_EQ(f.session->getLatestErrorMessage(), "");
    EXPECT_FALSE(exists(f.dir.file("big.bin")));
    EXPECT_LT(f.eventsOf(iOSDeviceEventProgress).size(), 8u);
    // The library's threads only set flags: every event comes on this thread.
    for (const auto& e : f.events)
        EXPECT_EQ(e.thread, std::this_thread::get_id()) << e.text;
}

TEST(iOSDeviceWire, AnUnplugDuringACopyFailsItAndTheDeviceServesAgainOnceBack)
{
    WireSession f;
    f.device.writeFile("Media/long.bin", pattern(4 * MiB, 'l'));
    ASSERT_TRUE(f.serve());
    bool unplugged = false;
    f.onEvent = [&](const SessionFixture::Event& e) {
        if (e.event == iOSDeviceEventProgress && !unplugged) {
            unplugged = true;
            f.wire.unplug();
        }
    };
    EXPECT_FALSE(f.session->copyFromDevice("/long.bin", f.dir.file("long.bin"), 0));
    EXPECT_EQ(f.session->getLatestErrorCode(), 11);
    EXPECT_FALSE(exists(f.dir.file("long.bin")));
    f.onEvent = nullptr;
    ASSERT_TRUE(f.dispatcher.runUntil([&] { return !f.session->isConnected(); }));
    EXPECT_EQ(f.eventsOf(iOSDeviceEventDisconnected).size(), 1u);
    for (const auto& e : f.events)
        EXPECT_EQ(e.thread, std::this_thread::get_id()) << e.text;

    f.clearEvents();
    f.wire.plugIn();
    ASSERT_TRUE(f.settle()) << f.session->getLatestErrorMessage();
    ASSERT_TRUE(f.session->copyFromDevice("/long.bin", f.dir.file("long.bin"), 0));
    EXPECT_EQ(TempDir::read(f.dir.file("long.bin")), pattern(4 * MiB, 'l'));
}

TEST(iOSDeviceWire, ADroppedConnectionMidCopyLeavesBothOriginalsAndTheNextOperationsWork)
{
    WireSession f;
    f.device.writeFile("Media/photo.jpg", pattern(3 * MiB, 'p'));
    f.device.writeFile("Media/existing.txt", "device original");
    ASSERT_TRUE(f.serve());
    f.clearEvents();
    const auto listed = [&](const std::string& name) {
        std::vector<std::string> names;
        return f.session->getDirectoryListing("/", names) && std::count(names.begin(), names.end(), name) == 1;
    };

    const std::string mac = f.dir.write("out/photo.jpg", "mac original");
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.dropAfterBytes = 2 * MiB + 5; });
    expectReadBreaksOff(*f.session, "/photo.jpg", mac, "mac original");
    // No replug: the device is still there and the next listing opens a new connection.
    EXPECT_TRUE(listed("photo.jpg"));

    const std::string source = f.dir.write("upload.txt", pattern(2 * MiB, 'u'));
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.dropAfterBytes = MiB + 1; });
    EXPECT_FALSE(f.session->copyToDevice(source, "/existing.txt", 0));
    EXPECT_EQ(f.session->getLatestErrorCode(), 11);
    EXPECT_EQ(f.session->getLatestErrorMessage(), "Error writing destination file (/existing.txt).");
    // The failed write is not tried again behind the caller's back.
    EXPECT_EQ(TempDir::read(f.media("existing.txt")), "device original");

    ASSERT_TRUE(f.session->copyToDevice(source, "/existing.txt", 0)) << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(f.media("existing.txt")), pattern(2 * MiB, 'u'));
    EXPECT_EQ(leftovers(f.media("")), 0u);
    ASSERT_TRUE(f.session->copyFromDevice("/photo.jpg", mac, 0)) << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(mac), pattern(3 * MiB, 'p'));
    EXPECT_TRUE(f.session->isConnected());
    EXPECT_TRUE(f.session->isOnMediaPartition());
    EXPECT_TRUE(f.eventsOf(iOSDeviceEventDisconnected).empty());
    EXPECT_TRUE(f.eventsOf(iOSDeviceEventError).empty());
}

TEST(iOSDeviceWire, ADroppedConnectionInAnAppsContainerIsOpenedAgainThere)
{
    WireSession f;
    f.device.addUserApp("com.example.notes", "Pocket Notes", "1.0");
    f.device.writeFile("Apps/com.example.notes/Documents/big.bin", pattern(2 * MiB, 'b'));
    ASSERT_TRUE(f.serve());
    ASSERT_TRUE(f.session->connectToApp("com.example.notes"));
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.dropAfterBytes = MiB; });
    EXPECT_FALSE(f.session->copyFromDevice("/Documents/big.bin", f.dir.file("big.bin"), 0));
    EXPECT_EQ(f.session->getLatestErrorCode(), 11);

    ASSERT_TRUE(f.session->copyFromDevice("/Documents/big.bin", f.dir.file("big.bin"), 0))
        << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(f.dir.file("big.bin")), pattern(2 * MiB, 'b'));
    EXPECT_FALSE(f.session->isOnMediaPartition());
    EXPECT_FALSE(f.session->isOnRootPartition());
}

TEST(iOSDeviceWire, AppsIconsAndContainers)
{
    WireSession f;
    f.device.addUserApp("com.example.notes", "Pocket Notes", "1.0");
    f.device.writeFile("Apps/com.example.notes/Documents/todo.txt", "milk");
    f.device.writeFile("Icons/com.example.notes.png", "icon-notes");
    ASSERT_TRUE(f.serve());
    std::vector<iOSDevice::InstalledApp> apps;
    ASSERT_TRUE(f.session->getApplications(false, apps));
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].bundleIdentifier, "com.example.notes");
    EXPECT_EQ(apps[0].name, "Pocket Notes");
    EXPECT_EQ(TempDir::read(f.dir.file("cache/com.example.notes.png")), "icon-notes");

    ASSERT_TRUE(f.session->connectToApp("com.example.notes"));
    EXPECT_TRUE(f.session->fileExists("/Documents/todo.txt"));
    EXPECT_FALSE(f.session->connectToApp("com.example.unknown"));
    EXPECT_EQ(f.session->getLatestErrorCode(), 2);
}
