// The device session over the libimobiledevice backend, against a device on
// the other side of the wire, with the expectations it has over the simulated one.
#include "FullDisks.h"
#include "SessionFixture.h"
#include "TrackingRemovalSettings.h"
#include "TransferFiles.h"

#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "platform/mobiledevice/simulated/SimulatedFaultSettings.h"
#include "support/HangBound.h"
#include "support/ScratchDisk.h"
#include "support/wire/WireDevice.h"

#include <gtest/gtest.h>

#include <libimobiledevice/afc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

using platform::mobiledevice::SimulatedFaultSettings;
using testsupport::TempDir;
using testsupport::WireDevice;

namespace {

using namespace transferfiles;

struct WireSession : SessionFixture {
    WireDevice wire{dir.file("usbmuxd.sock"), device.folder()};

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
        return dispatcher.runUntil([&] { return session->isConnected() || !eventsOf(iOSDeviceEventError).empty(); }) &&
               session->isConnected();
    }

    void replug()
    {
        wire.unplug();
        dispatcher.runUntil([&] { return !session->isConnected(); });
        clearEvents();
        wire.plugIn();
    }

    // Waits until the device has gone away since `disconnectsBefore` were
    // seen, then come back and connected again.
    bool cameBack(std::size_t disconnectsBefore)
    {
        return dispatcher.runUntil(
            [&] { return eventsOf(iOSDeviceEventDisconnected).size() > disconnectsBefore && session->isConnected(); });
    }

    // The backup tool run for real over the wire: idevicebackup2 through the
    // device's backup service, into `backups`.
    bool serveForBackups()
    {
        // Without a simulated devices folder the tool takes the device for a real one.
        ::unsetenv("QUENBAR_SIMULATED_DEVICES");
        std::filesystem::create_directories(backups);
        std::filesystem::create_directories(dir.file("dest"));
        if (!serve())
            return false;
        session->setBackupToolSettings({QUENBAR_BACKUP_TOOL, testsupport::kHangBound, std::chrono::seconds(2)});
        return true;
    }

    // The backed-up file's contents as extracted from the last complete
    // backup in `root`; "(nothing)" when the extraction fails.
    std::string extracted(const std::string& domain, const std::string& path,
                          const std::optional<std::string>& password, const std::string& root)
    {
        std::filesystem::remove_all(dir.file("dest"));
        std::filesystem::create_directories(dir.file("dest"));
        if (!session->extractFromBackup(domain, path, dir.file("dest"), password, root, ""))
            return "(nothing)";
        return TempDir::read(dir.file("dest/" + std::filesystem::path(path).filename().string()));
    }
    std::string extracted(const std::string& domain, const std::string& path,
                          const std::optional<std::string>& password)
    {
        return extracted(domain, path, password, backups);
    }

    const std::string backups = dir.file("backups");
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
    EXPECT_EQ(
        f.session->getLatestErrorMessage(),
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
    ASSERT_TRUE(f.session->copyFromDevice("/file.bin", f.dir.file("file.bin"), 0))
        << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(f.dir.file("file.bin")), content);
    const auto progress = f.eventsOf(iOSDeviceEventProgress);
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress.back().text, "100");

    ASSERT_TRUE(f.session->copyToDevice(f.dir.file("file.bin"), "/back.bin", 0)) << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(f.media("back.bin")), content);
    EXPECT_EQ(leftovers(f.media("")), 0u);
}

// Each round trip costs a real device's latency per file: a folder copy asks
// for what it needs once (the measuring walk's answers serve the copy), and a
// file that ends where it was measured is read in one request per chunk.
TEST(iOSDeviceWire, AFolderCopyAsksTheDeviceEachThingOnce)
{
    WireSession f;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""},
        {"small", pattern(100, 's')},
        {"one-chunk", pattern(MiB, 'o')},
        {"chunk-and-a-bit", pattern(MiB + 5, 'c')},
    };
    for (const auto& [name, content] : files) {
        f.device.writeFile("Media/Tree/" + name, content);
        f.dir.write("up/" + name, content);
    }
    ASSERT_TRUE(f.serve());
    using Counts = std::map<std::string, std::uint64_t>;

    f.wire.clearAfcRequestCounts();
    ASSERT_TRUE(f.session->copyItemsFromDevice({"/Tree"}, {f.dir.file("down")})) << f.session->getLatestErrorMessage();
    // Walk: the folder's info and listing, each file's info; then open, read, close.
    // Reads: one per chunk, and the empty file's one that finds it still empty.
    EXPECT_EQ(f.wire.afcRequestCounts(), (Counts{{"info", 5}, {"list", 1}, {"open", 4}, {"read", 5}, {"close", 4}}));
    for (const auto& [name, content] : files)
        EXPECT_EQ(TempDir::read(f.dir.file("down/" + name)), content) << name;

    f.wire.clearAfcRequestCounts();
    ASSERT_TRUE(f.session->copyItemsToDevice({f.dir.file("up")}, {"/Up"})) << f.session->getLatestErrorMessage();
    // The folder made (this computer's records tell what leftovers there are,
    // without asking the device); each file written under its partial name, a
    // write per chunk, given its own as a second name (never in the place of
    // a file that appeared there) and its partial name removed; an empty file
    // is not written to.
    EXPECT_EQ(f.wire.afcRequestCounts(),
              (Counts{{"make-folder", 1}, {"open", 4}, {"write", 4}, {"close", 4}, {"link", 4}, {"remove", 4}}));
    for (const auto& [name, content] : files)
        EXPECT_EQ(TempDir::read(f.media("Up/" + name)), content) << name;
    EXPECT_EQ(leftovers(f.media("Up")), 0u);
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
    expectReadBreaksOff(*f.session, "/photo.jpg", mac, "mac original", kDeviceGone);
    // No replug: the device is still there and the next listing opens a new connection.
    EXPECT_TRUE(listed("photo.jpg"));

    const std::string source = f.dir.write("upload.txt", pattern(2 * MiB, 'u'));
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.dropAfterBytes = MiB + 1; });
    EXPECT_FALSE(f.session->copyToDevice(source, "/existing.txt", 0));
    EXPECT_EQ(f.session->getLatestErrorCode(), 11);
    EXPECT_EQ(f.session->getLatestErrorMessage(),
              std::string("Error writing destination file (/existing.txt).\n\n") + kDeviceGone);
    // The failed write is not tried again behind the caller's back.
    // What the dead connection could not remove goes with the next write into the folder.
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

namespace {

// The device stops answering part-way while the link stays up.
struct StalledCopy {
    const char* name;
    bool toDevice;
    std::string error;
};
const StalledCopy kStalledCopies[] = {
    {"from the device", false, std::string("Error reading from device file (/big.bin).\n\n") + kDeviceGone},
    {"to the device", true, std::string("Error writing destination file (/new.bin).\n\n") + kDeviceGone},
};

struct StallingSession : WireSession {
    bool copy(bool toDevice)
    {
        return toDevice ? session->copyToDevice(source, "/new.bin", 0)
                        : session->copyFromDevice("/big.bin", dir.file("out/big.bin"), 0);
    }
    // Where each copy puts its file.
    std::string destination(bool toDevice) { return toDevice ? media("new.bin") : dir.file("out/big.bin"); }

    bool serveStalling()
    {
        device.writeFile("Media/big.bin", pattern(3 * MiB, 's'));
        std::filesystem::create_directories(dir.file("out"));
        if (!serve())
            return false;
        wire.updateFaults([](WireDevice::Faults& faults) { faults.stallAfterBytes = MiB + 5; });
        return true;
    }

    std::string source = dir.write("up.bin", pattern(3 * MiB, 'u'));
};

} // namespace

// A request the device never answers fails once the answer bound passes
// (shortened here), with the copy's error naming the cause, and nothing
// under the name the file was copied to.
TEST(iOSDeviceWire, ARequestTheDeviceNeverAnswersFailsOnceTheBoundPasses)
{
    for (const StalledCopy& row : kStalledCopies) {
        SCOPED_TRACE(row.name);
        StallingSession f;
        ASSERT_TRUE(f.serveStalling());
        f.session->setAnswerBound(std::chrono::seconds(3));
        EXPECT_FALSE(f.copy(row.toDevice));
        EXPECT_EQ(f.wire.stalledConnectionCount(), 1u);
        EXPECT_EQ(f.session->getLatestErrorCode(), 11);
        EXPECT_EQ(f.session->getLatestErrorMessage(), row.error);
        EXPECT_FALSE(exists(f.destination(row.toDevice)));
        EXPECT_EQ(leftovers(f.dir.file("out")), 0u);
    }
}

// Stop ends a copy stuck on a device that stopped answering: not at the next
// chunk, which never comes, but by giving up the request, which hangs up the
// connection the request waits on. The copy is stopped, not failed, and
// neither side shows a file under its final name meanwhile.
//
// What ended the copy is told by what the device sees, not by the time it
// took: the library gives a silent device up on its own too (after 30 s per
// request), but leaves the connection open, so that the stalled connection
// stays up while the session holds it. Only Stop hangs it up.
TEST(iOSDeviceWire, StopEndsACopyTheDeviceStoppedAnswering)
{
    for (const StalledCopy& row : kStalledCopies) {
        SCOPED_TRACE(row.name);
        StallingSession f;
        ASSERT_TRUE(f.serveStalling());
        f.session->setAnswerBound(std::chrono::hours(1)); // only Stop or the library can end it
        std::atomic<bool> done{false};
        bool copied = true;
        std::thread worker([&] {
            copied = f.copy(row.toDevice);
            done = true;
        });
        const bool stalled = testsupport::pollUntil([&] { return f.wire.stalledConnectionCount() == 1; });
        EXPECT_TRUE(stalled);
        EXPECT_FALSE(exists(f.destination(row.toDevice)));
        f.session->stopCopying();
        const bool hungUp = testsupport::pollUntil([&] { return f.wire.hungUpStallCount() == 1; });
        const bool ended = testsupport::pollUntil([&] { return done.load(); });
        if (!ended)
            f.wire.stop(); // frees the worker for the join
        worker.join();
        EXPECT_TRUE(hungUp);
        EXPECT_TRUE(ended);
        EXPECT_FALSE(copied);
        EXPECT_EQ(f.session->getLatestErrorMessage(), "");
        EXPECT_FALSE(exists(f.destination(row.toDevice)));
        EXPECT_EQ(leftovers(f.dir.file("out")), 0u);
    }
}

// A device that refuses, drops or never answers the closing of a file being
// copied from it fails the copy with the file's name and the cause, and
// leaves nothing under the name it was copied to.
TEST(iOSDeviceWire, AFileWhoseCloseFailsIsNamedWithTheCause)
{
    struct Row {
        const char* name;
        std::function<void(WireDevice::Faults&)> fault;
        std::string cause;
    };
    const Row rows[] = {
        {"refused",
         [](WireDevice::Faults& faults) {
             faults.afcStatus = WireDevice::Faults::AfcStatus{0x14, "", AFC_E_IO_ERROR}; // closing a file
         },
         kDeviceFileAdvice},
        {"dropped", [](WireDevice::Faults& faults) { faults.dropNextFileRequest = true; }, kDeviceGone},
        {"never answered", [](WireDevice::Faults& faults) { faults.stallFileRequests = true; }, kDeviceGone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WireSession f;
        f.device.writeFile("Media/small.bin", pattern(100, 's'));
        std::filesystem::create_directories(f.dir.file("out"));
        ASSERT_TRUE(f.serve());
        f.session->setAnswerBound(std::chrono::seconds(3));
        // The file's one chunk is in: its close is the next request.
        f.onEvent = [&](const SessionFixture::Event& e) {
            if (e.event == iOSDeviceEventProgress)
                f.wire.updateFaults(row.fault);
        };
        EXPECT_FALSE(f.session->copyFromDevice("/small.bin", f.dir.file("out/small.bin"), 0));
        f.onEvent = nullptr;
        EXPECT_EQ(f.session->getLatestErrorCode(), 11);
        EXPECT_EQ(f.session->getLatestErrorMessage(), "Error closing device file (/small.bin).\n\n" + row.cause);
        EXPECT_FALSE(exists(f.dir.file("out/small.bin")));
        EXPECT_EQ(leftovers(f.dir.file("out")), 0u);
    }
}

// A new file whose upload the device's going away cut off is not left under
// its name, truncated; the partial file the dead connection could not remove
// goes with the next write into the folder.
TEST(iOSDeviceWire, AnUploadCutOffLeavesNoFileUnderItsNameAndTheNextWriteClearsUp)
{
    WireSession f;
    ASSERT_TRUE(f.serve());
    const std::string source = f.dir.write("up.bin", pattern(3 * MiB, 'n'));
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.dropAfterBytes = MiB + 5; });
    EXPECT_FALSE(f.session->copyToDevice(source, "/new.bin", 0));
    EXPECT_EQ(f.session->getLatestErrorMessage(),
              std::string("Error writing destination file (/new.bin).\n\n") + kDeviceGone);
    EXPECT_FALSE(exists(f.media("new.bin")));
    EXPECT_EQ(leftovers(f.media("")), 1u);

    ASSERT_TRUE(f.session->copyToDevice(f.dir.write("small.txt", "small"), "/small.txt", 0))
        << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(f.media("small.txt")), "small");
    EXPECT_EQ(leftovers(f.media("")), 0u);
}

// An upload to a name that was free when it began puts the complete file
// there as a second name of it, which the device refuses where anything
// stands: a file that appeared there meanwhile is kept and the copy says so.
// Where the device makes no links, the name is taken by a rename once the
// device has said that nothing stands there.
TEST(iOSDeviceWire, AnUploadToAFreeNameKeepsWhatAppearedThere)
{
    using Counts = std::map<std::string, std::uint64_t>;
    struct Row {
        const char* name;
        bool appears;
        bool refusesLinks;
        // The requests that name the file once it is written and closed.
        Counts naming;
        // Whether the name is free as the copy begins, and whether it still is.
        std::uint64_t looks;
    };
    const Row rows[] = {
        {"nothing there", false, false, {{"link", 1}, {"remove", 1}}, 1},
        {"a file appeared", true, false, {{"link", 1}, {"remove", 1}}, 2},
        {"a device that makes no links", false, true, {{"link", 1}, {"rename", 1}}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WireSession f;
        ASSERT_TRUE(f.serve());
        const std::string source = f.dir.write("up.bin", pattern(2 * MiB, 'u'));
        if (row.refusesLinks) {
            f.wire.updateFaults([](WireDevice::Faults& faults) {
                faults.afcStatus = WireDevice::Faults::AfcStatus{0x1C, "", AFC_E_OP_NOT_SUPPORTED}; // making a link
            });
        }
        f.onEvent = [&](const SessionFixture::Event& e) {
            if (row.appears && e.event == iOSDeviceEventProgress && !exists(f.media("up.bin")))
                f.device.writeFile("Media/up.bin", "appeared meanwhile");
        };
        f.wire.clearAfcRequestCounts();
        const bool copied = f.session->copyToDevice(source, "/up.bin", 0);
        Counts expected{{"info", row.looks}, {"open", 1}, {"write", 2}, {"close", 1}};
        expected.insert(row.naming.begin(), row.naming.end());
        EXPECT_EQ(f.wire.afcRequestCounts(), expected);
        EXPECT_EQ(copied, !row.appears) << f.session->getLatestErrorMessage();
        EXPECT_EQ(TempDir::read(f.media("up.bin")), row.appears ? "appeared meanwhile" : pattern(2 * MiB, 'u'));
        if (row.appears) {
            EXPECT_EQ(f.session->getLatestErrorMessage(),
                      "Error writing destination file (/up.bin).\n\nAn item of that name appeared on the device "
                      "during the copy and was kept.");
        }
        EXPECT_EQ(leftovers(f.media("")), 0u);
    }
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

// The backup tool runs idevicebackup2 for a device on USB: the backup, its
// encrypted form and the restore travel over the device's backup service.
TEST(iOSDeviceWire, TheBackupToolBacksUpAndRestoresThroughTheDevicesBackupService)
{
    WireSession f;
    f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
    f.device.writeFile("BackupSource/MediaDomain/Library/SMS/Attachments/ab/IMG_1.jpeg", pattern(200 * 1024 + 3, 'p'));
    f.device.writeFile("BackupSource/HomeDomain/Library/Preferences/empty.plist", "");
    ASSERT_TRUE(f.serveForBackups());
    const std::string root = f.backups;

    ASSERT_TRUE(f.session->backupDevice(root)) << f.session->getLatestErrorMessage();
    EXPECT_FALSE(f.session->isBackupEncrypted(root, f.device.udid()));
    // The tool's own Info.plist beside the files the device sent.
    EXPECT_TRUE(std::filesystem::exists(root + "/" + f.device.udid() + "/Info.plist"));
    EXPECT_EQ(f.extracted("HomeDomain", "Library/SMS/sms.db", std::nullopt), "messages");
    EXPECT_EQ(f.extracted("MediaDomain", "Library/SMS/Attachments/ab/IMG_1.jpeg", std::nullopt),
              pattern(200 * 1024 + 3, 'p'));
    EXPECT_EQ(f.extracted("HomeDomain", "Library/Preferences/empty.plist", std::nullopt), "");

    // What changed on the device since goes; what the backup holds comes
    // back; then the device restarts.
    f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "changed");
    f.device.writeFile("BackupSource/HomeDomain/Library/Notes/notes.sqlite", "new");
    const std::size_t disconnects = f.eventsOf(iOSDeviceEventDisconnected).size();
    ASSERT_TRUE(f.session->restoreFromBackup(root, f.device.udid(), std::nullopt))
        << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(f.device.path("BackupSource/HomeDomain/Library/SMS/sms.db")), "messages");
    EXPECT_FALSE(std::filesystem::exists(f.device.path("BackupSource/HomeDomain/Library/Notes")));
    EXPECT_EQ(TempDir::read(f.device.path("BackupSource/MediaDomain/Library/SMS/Attachments/ab/IMG_1.jpeg")),
              pattern(200 * 1024 + 3, 'p'));
    ASSERT_TRUE(f.cameBack(disconnects));

    f.device.set("BackupEncrypted", true).set("BackupPassword", "open sesame");
    ASSERT_TRUE(f.session->backupDevice(root)) << f.session->getLatestErrorMessage();
    EXPECT_TRUE(f.session->isBackupEncrypted(root, f.device.udid()));
    EXPECT_EQ(f.extracted("HomeDomain", "Library/SMS/sms.db", std::string("wrong")), "(nothing)");
    EXPECT_EQ(f.session->getLatestErrorCode(), 9);
    EXPECT_EQ(f.extracted("HomeDomain", "Library/SMS/sms.db", std::string("open sesame")), "messages");
}

// A backup cut off by the device going away, at any point of what the
// device sends (the data first, the manifests last), leaves the last complete
// backup byte for byte as it was.
TEST(iOSDeviceWire, ABackupCutOffAnywhereLeavesTheLastCompleteBackupAsItWas)
{
    WireSession f;
    f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
    f.device.writeFile("BackupSource/WirelessDomain/Library/CallHistory/call_history.db", "calls");
    ASSERT_TRUE(f.serveForBackups());
    const std::string folder = f.backups + "/" + f.device.udid();
    for (const std::optional<std::string>& password :
         {std::optional<std::string>(), std::optional<std::string>("pw")}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        f.device.set("BackupEncrypted", password.has_value())
            .set("BackupPassword", QString::fromStdString(password.value_or("")));
        f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
        std::filesystem::remove_all(f.device.path("BackupSource/HomeDomain/Library/Notes"));
        ASSERT_TRUE(f.session->backupDevice(f.backups)) << f.session->getLatestErrorMessage();
        const auto complete = TempDir::tree(folder);
        // The next backup sends three data files, then Manifest.mbdb, Status.plist (which says
        // "finished") and Manifest.plist: cut amid the data, after it, and before the last manifest.
        f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "newer messages");
        f.device.writeFile("BackupSource/HomeDomain/Library/Notes/notes.sqlite", "notes");

        for (const std::size_t files : {1, 3, 5}) {
            SCOPED_TRACE("cut after " + std::to_string(files) + " files");
            f.wire.updateFaults([&](WireDevice::Faults& faults) { faults.cutBackupAfterFiles = files; });
            EXPECT_FALSE(f.session->backupDevice(f.backups));
            EXPECT_EQ(f.session->getLatestErrorCode(), 8);
            EXPECT_EQ(TempDir::tree(folder), complete);
            // Nothing of the run is left beside it.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.backups), {}), 1);
            EXPECT_EQ(f.extracted("HomeDomain", "Library/SMS/sms.db", password), "messages");
            ASSERT_TRUE(f.dispatcher.runUntil([&] { return !f.session->isConnected(); }));
            f.wire.plugIn();
            ASSERT_TRUE(f.settle());
        }

        ASSERT_TRUE(f.session->backupDevice(f.backups)) << f.session->getLatestErrorMessage();
        EXPECT_EQ(f.extracted("HomeDomain", "Library/SMS/sms.db", password), "newer messages");
        EXPECT_EQ(f.extracted("HomeDomain", "Library/Notes/notes.sqlite", password), "notes");
    }
}

// A backup into a folder on a disk that it fills: idevicebackup2 leaves the
// files its writes did not reach empty or cut short there, and reports
// success. The last complete backup stays byte for byte as it was and the
// user reads that the disk is full; a backup that cannot fit is not begun.
TEST(iOSDeviceWire, ABackupThatFillsTheDiskKeepsTheLastCompleteBackupAndSaysTheDiskIsFull)
{
    WireSession f;
    fulldisks::writeData(
        [&](const std::string& path, const std::string& contents) { f.device.writeFile(path, contents); });
    f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
    ASSERT_TRUE(f.serveForBackups());
    const std::string tail = " Free some space, then click Refresh to try again.";
    int disks = 0;
    for (const std::optional<std::string>& password :
         {std::optional<std::string>(), std::optional<std::string>("pw")}) {
        f.device.set("BackupEncrypted", password.has_value())
            .set("BackupPassword", QString::fromStdString(password.value_or("")));
        for (const fulldisks::Disk& size : fulldisks::disks()) {
            SCOPED_TRACE(std::string(password ? "encrypted, " : "plain, ") + size.name);
            const std::string under = f.dir.file("disk-" + std::to_string(disks++));
            std::filesystem::create_directories(under);
            const testsupport::ScratchDisk disk(under, size.bytes);
            if (disk.path().empty())
                GTEST_SKIP() << disk.skipReason();
            const std::string root = disk.file("backups");
            f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
            ASSERT_TRUE(f.session->backupDevice(root)) << f.session->getLatestErrorMessage();
            const std::string folder = root + "/" + f.device.udid();
            const auto complete = TempDir::tree(folder);

            f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "newer messages");
            EXPECT_FALSE(f.session->backupDevice(root));
            EXPECT_EQ(f.session->getLatestErrorCode(), 8);
            EXPECT_TRUE(f.session->backupFoundDiskFull());
            const std::string text = f.session->getLatestErrorMessage();
            const std::string start = "Quenbar cannot save the device's backup in " + root + ": the disk is full. ";
            EXPECT_EQ(text.rfind(start + size.said, 0), 0u) << text;
            EXPECT_NE(text.find("the disk mounted at " + disk.path()), std::string::npos) << text;
            EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;
            EXPECT_EQ(TempDir::tree(folder), complete);
            // Nothing of the run is left beside it.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 1);
            EXPECT_EQ(f.extracted("HomeDomain", "Library/SMS/sms.db", password, root), "messages");
        }
    }
}

// An encrypted backup goes back on the device only with its password, which
// travels to idevicebackup2 on no command line; the device then restarts.
TEST(iOSDeviceWire, AnEncryptedBackupIsRestoredWithItsPasswordAndTheDeviceRestarts)
{
    WireSession f;
    f.device.set("BackupEncrypted", true).set("BackupPassword", "open sesame");
    f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
    ASSERT_TRUE(f.serveForBackups());
    ASSERT_TRUE(f.session->backupDevice(f.backups)) << f.session->getLatestErrorMessage();
    f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "changed");
    const auto sms = [&] { return TempDir::read(f.device.path("BackupSource/HomeDomain/Library/SMS/sms.db")); };

    const unsigned plugged = f.wire.plugCount();
    for (const std::optional<std::string>& wrong : {std::optional<std::string>(), std::optional<std::string>("open")}) {
        EXPECT_FALSE(f.session->restoreFromBackup(f.backups, f.device.udid(), wrong));
        EXPECT_EQ(f.session->getLatestErrorCode(), 8);
        EXPECT_EQ(sms(), "changed");
    }
    EXPECT_EQ(f.wire.plugCount(), plugged);
    EXPECT_TRUE(f.session->isConnected());

    const std::size_t disconnects = f.eventsOf(iOSDeviceEventDisconnected).size();
    ASSERT_TRUE(f.session->restoreFromBackup(f.backups, f.device.udid(), std::string("open sesame")))
        << f.session->getLatestErrorMessage();
    EXPECT_EQ(sms(), "messages");
    ASSERT_TRUE(f.cameBack(disconnects));
    EXPECT_EQ(f.wire.plugCount(), plugged + 1);
}

// On an iOS 4 device the tracking data comes off an encrypted backup: the
// restore without it, the device's own restart, then a new backup.
TEST(iOSDeviceWire, TrackingDataComesOffOnceTheDeviceHasRestartedByItself)
{
    WireSession f;
    const std::string tracking = "BackupSource/RootDomain/Library/Caches/locationd/consolidated.db";
    f.device.writeFile(tracking, "where I was");
    f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
    f.device.set("BackupEncrypted", true).set("BackupPassword", "pw");
    f.device.setValue("ProductVersion", "4.3.5");
    ASSERT_TRUE(f.serveForBackups());
    BackupToolDriver::Settings settings = trackingRemovalSettings();
    f.session->setBackupToolSettings(settings);
    ASSERT_TRUE(f.session->backupDevice(f.backups)) << f.session->getLatestErrorMessage();
    const unsigned plugged = f.wire.plugCount();

    std::atomic<bool> done{false};
    bool removed = false;
    std::thread worker([&] {
        removed = f.session->removeTrackingData(f.backups, std::string("pw"));
        done = true;
    });
    f.dispatcher.runUntil([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(removed) << f.session->getLatestErrorMessage();
    EXPECT_EQ(f.wire.plugCount(), plugged + 1);
    EXPECT_EQ(f.session->getProgressText(), "Tracking Data Successfully Removed !");
    EXPECT_FALSE(std::filesystem::exists(f.device.path(tracking)));
    EXPECT_FALSE(std::filesystem::exists(f.backups + "/" + f.device.udid() + "/" + settings.trackingEntry));
    EXPECT_EQ(f.extracted("HomeDomain", "Library/SMS/sms.db", std::string("pw")), "messages");
}
