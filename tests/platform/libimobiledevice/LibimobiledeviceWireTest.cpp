// The libimobiledevice backend against a device on the other side of the
// wire: the real library and libusbmuxd speak to the test device's sockets.
#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "platform/mobiledevice/simulated/SimulatedFaultSettings.h"
#include "support/HangBound.h"
#include "support/ManualDispatcher.h"
#include "support/wire/WireDeviceFixture.h"

#include <gtest/gtest.h>

#include <libimobiledevice/afc.h>
#include <libimobiledevice/house_arrest.h>
#include <libimobiledevice/lockdown.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace platform::mobiledevice;
using testsupport::WireDevice;

namespace {

class LibimobiledeviceWire : public testing::Test {
protected:
    ~LibimobiledeviceWire() override { manager.unsubscribe(); }

    // Subscribes and waits for the device's arrival.
    std::shared_ptr<Device> arrive()
    {
        f.serve();
        manager.subscribe([this](const std::shared_ptr<Device>& device, DeviceMessage message) {
            reports.push_back({device, message});
        });
        dispatcher.runUntil([&] { return !reports.empty(); });
        return reports.empty() ? nullptr : reports.front().device;
    }

    // Arrives, connects and starts a session.
    std::shared_ptr<Device> ready()
    {
        auto device = arrive();
        if (!device || !device->connect() || !device->startSession())
            return nullptr;
        return device;
    }

    // A connection to the media partition of a ready device.
    std::shared_ptr<AfcConnection> mediaFiles(const std::shared_ptr<Device>& device)
    {
        return device ? device->openAfc(device->startService("com.apple.afc")) : nullptr;
    }

    struct Report {
        std::shared_ptr<Device> device;
        DeviceMessage message;
    };
    testsupport::WireDeviceFixture f;
    testsupport::ManualDispatcher dispatcher;
    LibimobiledeviceManager manager{dispatcher};
    std::vector<Report> reports;
};

TEST_F(LibimobiledeviceWire, ArrivesConnectsAndReadsItsValues)
{
    const auto device = arrive();
    ASSERT_TRUE(device);
    EXPECT_EQ(reports.front().message, DeviceMessage::Arrived);
    EXPECT_EQ(device->identifier(), f.device.udid());
    EXPECT_EQ(device->interfaceType(), InterfaceType::USB);
    ASSERT_TRUE(device->connect());
    EXPECT_TRUE(device->isPaired());
    EXPECT_TRUE(device->validatePairing());
    EXPECT_EQ(platform::plistStringValue(device->copyValue("DeviceName").get()), "Test iPhone");
    ASSERT_TRUE(device->startSession());
    EXPECT_EQ(platform::plistStringValue(device->copyValue("ProductVersion").get()), "6.1.3");
    EXPECT_FALSE(device->copyValue("NoSuchValue"));

    const auto files = mediaFiles(device);
    ASSERT_TRUE(files);
    std::vector<std::string> names;
    ASSERT_TRUE(files->readDirectory("/", names));
    EXPECT_NE(std::find(names.begin(), names.end(), ".."), names.end());
}

TEST_F(LibimobiledeviceWire, PairsOnceTheDeviceAcceptsAndAgainWhenItForgotTheComputer)
{
    f.device.set("Paired", false);
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.refusePairingOnce = true; });
    const auto device = arrive();
    ASSERT_TRUE(device && device->connect());
    EXPECT_FALSE(device->isPaired());
    EXPECT_FALSE(device->pair()); // refused on the device
    EXPECT_FALSE(f.wire.hasPairRecord());
    ASSERT_TRUE(device->pair());
    EXPECT_TRUE(device->isPaired());
    EXPECT_TRUE(device->validatePairing());
    EXPECT_TRUE(device->startSession());
    device->stopSession();

    // The device no longer trusts the record this computer keeps.
    f.wire.forgetTrustedHosts();
    EXPECT_FALSE(device->validatePairing());
    ASSERT_TRUE(device->pair());
    EXPECT_TRUE(device->validatePairing());
    EXPECT_TRUE(device->startSession());
}

TEST_F(LibimobiledeviceWire, ALockedDeviceRefusesPairing)
{
    f.device.set("Paired", false).set("PasscodeLocked", true);
    const auto device = arrive();
    ASSERT_TRUE(device && device->connect());
    EXPECT_FALSE(device->pair());
    EXPECT_FALSE(device->isPaired());
    EXPECT_FALSE(device->startSession());
}

TEST_F(LibimobiledeviceWire, PlacesAppsAndIcons)
{
    f.device.addUserApp("com.example.notes", "Pocket Notes", "1.0");
    f.device.writeFile("Apps/com.example.notes/Documents/a.txt", "note");
    f.device.writeFile("Icons/com.example.notes.png", std::string("\x89PNG\0icon", 9));
    const auto device = ready();
    ASSERT_TRUE(device);

    EXPECT_FALSE(device->startService("com.apple.afc2")); // not jailbroken
    EXPECT_FALSE(device->startHouseArrestService("com.example.unknown"));
    const auto container = device->startHouseArrestService("com.example.notes");
    ASSERT_TRUE(container);
    const auto files = device->openAfc(container);
    ASSERT_TRUE(files);
    AfcInfo info;
    ASSERT_TRUE(files->fileInfo("/Documents/a.txt", info));
    EXPECT_EQ(info["st_size"], "4");

    const auto apps = device->lookupApplications();
    ASSERT_TRUE(apps);
    plist_t app = plist_dict_get_item(apps.get(), "com.example.notes");
    EXPECT_EQ(platform::plistString(app, "CFBundleDisplayName"), "Pocket Notes");
    EXPECT_EQ(platform::plistBool(app, "UIFileSharingEnabled"), true);

    const IconReply icon = device->iconPNGData("com.example.notes");
    EXPECT_EQ(icon.outcome, IconOutcome::Delivered);
    EXPECT_EQ(icon.png, std::string("\x89PNG\0icon", 9));
    EXPECT_EQ(device->iconPNGData("com.example.none").outcome, IconOutcome::NoPngData);

    f.device.makeJailbroken();
    EXPECT_TRUE(device->startService("com.apple.afc2"));
}

TEST_F(LibimobiledeviceWire, EachFailingStepOfAnIconRequest)
{
    f.device.addUserApp("com.example.notes", "Pocket Notes", "1.0");
    f.device.writeFile("Icons/com.example.notes.png", "png");
    const auto device = ready();
    ASSERT_TRUE(device);
    const std::pair<WireDevice::Faults::IconAnswer, IconOutcome> rows[] = {
        {WireDevice::Faults::IconAnswer::HangUp, IconOutcome::ReceiveFailed},
        {WireDevice::Faults::IconAnswer::NotADictionary, IconOutcome::NoReply},
    };
    for (const auto& [answer, outcome] : rows) {
        f.wire.updateFaults([answer = answer](WireDevice::Faults& faults) { faults.iconAnswer = answer; });
        EXPECT_EQ(device->iconPNGData("com.example.notes").outcome, outcome);
    }
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.iconAnswer = WireDevice::Faults::IconAnswer::Icon; });
    platform::mobiledevice::SimulatedFaultSettings refused;
    refused.failServices = {"com.apple.springboardservices"};
    f.device.writeFaults(refused);
    EXPECT_EQ(device->iconPNGData("com.example.notes").outcome, IconOutcome::ConnectFailed);
}

TEST_F(LibimobiledeviceWire, TheRelayReportsTheDevicesNotifications)
{
    const auto device = ready();
    ASSERT_TRUE(device);
    auto proxy = device->startNotificationProxy();
    ASSERT_TRUE(proxy);
    std::atomic<int> heard{0};
    ASSERT_TRUE(proxy->observe("com.apple.itunes-client.syncCancelRequest"));
    ASSERT_TRUE(proxy->listen([&](const std::string& name) {
        if (name == "com.apple.itunes-client.syncCancelRequest")
            ++heard;
    }));
    // Only once the device has taken the observation does a post reach the relay.
    EXPECT_TRUE(testsupport::pollUntil(
        [&] {
            f.wire.postNotification("com.apple.itunes-client.syncCancelRequest");
            f.wire.postNotification("com.example.unobserved");
            return heard > 0;
        },
        std::chrono::milliseconds(10)));
    proxy->shutdown();
    const int before = heard;
    f.wire.postNotification("com.apple.itunes-client.syncCancelRequest");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(heard.load(), before);
}

TEST_F(LibimobiledeviceWire, FileRequestsTheDeviceRefusesFail)
{
    f.device.writeFile("Media/a.txt", "abc");
    const auto device = ready();
    const auto files = mediaFiles(device);
    ASSERT_TRUE(files);
    f.wire.updateFaults([](WireDevice::Faults& faults) {
        faults.afcStatus = WireDevice::Faults::AfcStatus{0x0D, "/a.txt", AFC_E_PERM_DENIED}; // opening it
    });
    AfcFileHandle handle = 0;
    EXPECT_FALSE(files->openFile("/a.txt", AfcOpenMode::ReadOnly, handle));
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.afcStatus.reset(); });
    ASSERT_TRUE(files->openFile("/a.txt", AfcOpenMode::ReadOnly, handle));
    char buffer[8];
    std::size_t done = 0;
    ASSERT_TRUE(files->readFile(handle, buffer, sizeof buffer, done));
    EXPECT_EQ(std::string(buffer, done), "abc");
    EXPECT_TRUE(files->closeFile(handle));
    EXPECT_FALSE(files->removePath("/no-such-file"));
    std::vector<std::string> names;
    EXPECT_FALSE(files->readDirectory("/no-such-folder", names));
    // Refusals of single requests leave the connection serving.
    EXPECT_FALSE(files->isLost());
    EXPECT_TRUE(files->readDirectory("/", names));
}

TEST_F(LibimobiledeviceWire, AConnectionTheDeviceDropsIsLostWhileTheDeviceStays)
{
    f.device.writeFile("Media/a.bin", std::string(256 * 1024, 'a'));
    const auto device = ready();
    const auto files = mediaFiles(device);
    ASSERT_TRUE(files);
    f.wire.updateFaults([](WireDevice::Faults& faults) { faults.dropAfterBytes = 1000; });
    AfcFileHandle handle = 0;
    ASSERT_TRUE(files->openFile("/a.bin", AfcOpenMode::ReadOnly, handle));
    std::string buffer(256 * 1024, '\0');
    std::size_t done = 0;
    EXPECT_FALSE(files->readFile(handle, buffer.data(), buffer.size(), done));
    EXPECT_TRUE(files->isLost());
    AfcInfo info;
    EXPECT_FALSE(files->fileInfo("/a.bin", info));

    const auto again = mediaFiles(device);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isLost());
    EXPECT_TRUE(again->fileInfo("/a.bin", info));
}

TEST_F(LibimobiledeviceWire, AWriteAfterTheDeviceDroppedTheConnectionFails)
{
    const auto device = ready();
    const auto files = mediaFiles(device);
    ASSERT_TRUE(files);
    AfcFileHandle handle = 0;
    ASSERT_TRUE(files->openFile("/out.bin", AfcOpenMode::WriteOnly, handle));
    const std::string bytes(64 * 1024, 'w');
    std::size_t done = 0;
    ASSERT_TRUE(files->writeFile(handle, bytes.data(), bytes.size(), done));
    f.wire.unplug();
    EXPECT_FALSE(files->writeFile(handle, bytes.data(), bytes.size(), done));
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(files->isLost());
}

TEST_F(LibimobiledeviceWire, UnplugAndPlugInAgain)
{
    f.device.writeFile("Media/a.txt", "abc");
    const auto device = ready();
    const auto files = mediaFiles(device);
    ASSERT_TRUE(files);
    f.wire.unplug();
    ASSERT_TRUE(dispatcher.runUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports[1].message, DeviceMessage::Removed);
    EXPECT_EQ(reports[1].device, device);
    AfcInfo info;
    EXPECT_FALSE(files->fileInfo("/a.txt", info));
    EXPECT_FALSE(device->connect());

    f.wire.plugIn();
    ASSERT_TRUE(dispatcher.runUntil([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports[2].message, DeviceMessage::Arrived);
    const auto again = reports[2].device;
    ASSERT_TRUE(again->connect() && again->startSession());
    const auto reopened = mediaFiles(again);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->fileInfo("/a.txt", info));
}

} // namespace

// What the library's own clients ask of the file service besides what the
// session uses: the documents-only service of an app, a file's place and size.
TEST_F(LibimobiledeviceWire, TheDocumentsServiceAndAFilesPlaceAsTheLibrarysClientsUseThem)
{
    const std::string app = "com.example.reader";
    f.device.addUserApp(app, "Reader", "1.0");
    f.device.writeFile("Apps/" + app + "/Documents/book.txt", "chapter one");
    f.device.writeFile("Apps/" + app + "/Library/secret.txt", "private");
    f.serve();
    idevice_t device = nullptr;
    ASSERT_EQ(idevice_new(&device, f.device.udid().c_str()), IDEVICE_E_SUCCESS);
    house_arrest_client_t arrest = nullptr;
    afc_client_t afc = nullptr;
    plist_t result = nullptr;
    ASSERT_EQ(house_arrest_client_start_service(device, &arrest, "test"), HOUSE_ARREST_E_SUCCESS);
    ASSERT_EQ(house_arrest_send_command(arrest, "VendDocuments", app.c_str()), HOUSE_ARREST_E_SUCCESS);
    ASSERT_EQ(house_arrest_get_result(arrest, &result), HOUSE_ARREST_E_SUCCESS);
    EXPECT_EQ(platform::plistString(result, "Status"), "Complete");
    plist_free(result);
    ASSERT_EQ(afc_client_new_from_house_arrest_client(arrest, &afc), AFC_E_SUCCESS);

    // Documents alone shows and can be reached.
    char** names = nullptr;
    ASSERT_EQ(afc_read_directory(afc, "/", &names), AFC_E_SUCCESS);
    std::vector<std::string> listed;
    for (char** name = names; name && *name; ++name)
        listed.push_back(*name);
    afc_dictionary_free(names);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{".", "..", "Documents"}));
    char** info = nullptr;
    EXPECT_EQ(afc_get_file_info(afc, "/Library/secret.txt", &info), AFC_E_OBJECT_NOT_FOUND);
    EXPECT_EQ(afc_rename_path(afc, "/Documents/book.txt", "/Library/book.txt"), AFC_E_OBJECT_NOT_FOUND);

    // Seek and tell move one open file's place; reads go on from there.
    uint64_t handle = 0;
    ASSERT_EQ(afc_file_open(afc, "/Documents/book.txt", AFC_FOPEN_RW, &handle), AFC_E_SUCCESS);
    EXPECT_EQ(afc_file_seek(afc, handle, -3, SEEK_END), AFC_E_SUCCESS);
    uint64_t place = 0;
    EXPECT_EQ(afc_file_tell(afc, handle, &place), AFC_E_SUCCESS);
    EXPECT_EQ(place, 8u);
    char tail[8] = {};
    uint32_t read = 0;
    EXPECT_EQ(afc_file_read(afc, handle, tail, sizeof tail, &read), AFC_E_SUCCESS);
    EXPECT_EQ(std::string(tail, read), "one");
    EXPECT_EQ(afc_file_seek(afc, handle, -1, SEEK_SET), AFC_E_INVALID_ARG);
    EXPECT_EQ(afc_file_truncate(afc, handle, 7), AFC_E_SUCCESS);
    EXPECT_EQ(afc_file_close(afc, handle), AFC_E_SUCCESS);
    EXPECT_EQ(testsupport::TempDir::read(f.device.path("Apps/" + app + "/Documents/book.txt")), "chapter");
    EXPECT_EQ(afc_file_seek(afc, handle, 0, SEEK_SET), AFC_E_INVALID_ARG); // closed

    afc_client_free(afc);
    house_arrest_client_free(arrest);
    idevice_free(device);
}

TEST_F(LibimobiledeviceWire, TheComputerSetsAValueThenUnpairs)
{
    f.serve();
    idevice_t device = nullptr;
    ASSERT_EQ(idevice_new(&device, f.device.udid().c_str()), IDEVICE_E_SUCCESS);
    lockdownd_client_t lockdown = nullptr;
    ASSERT_EQ(lockdownd_client_new_with_handshake(device, &lockdown, "test"), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(lockdownd_set_value(lockdown, nullptr, "DeviceName", plist_new_string("Renamed")), LOCKDOWN_E_SUCCESS);
    plist_t name = nullptr;
    ASSERT_EQ(lockdownd_get_value(lockdown, nullptr, "DeviceName", &name), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(platform::plistStringValue(name), "Renamed");
    plist_free(name);

    ASSERT_TRUE(f.wire.hasPairRecord());
    EXPECT_EQ(lockdownd_unpair(lockdown, nullptr), LOCKDOWN_E_SUCCESS);
    // The library drops its record only once the device has agreed.
    EXPECT_FALSE(f.wire.hasPairRecord());
    lockdownd_client_free(lockdown);
    idevice_free(device);
}
