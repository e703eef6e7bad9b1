// The libimobiledevice backend against a device on the other side of the
// wire: the real library and libusbmuxd speak to the test device's sockets.
#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "support/ManualDispatcher.h"
#include "support/wire/WireDeviceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform::mobiledevice;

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

    struct Report {
        std::shared_ptr<Device> device;
        DeviceMessage message;
    };
    testsupport::WireDeviceFixture f;
    testsupport::ManualDispatcher dispatcher;
    LibimobiledeviceManager manager {dispatcher};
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

    const auto media = device->startService("com.apple.afc");
    ASSERT_TRUE(media);
    const auto files = device->openAfc(media);
    ASSERT_TRUE(files);
    std::vector<std::string> names;
    ASSERT_TRUE(files->readDirectory("/", names));
    EXPECT_NE(std::find(names.begin(), names.end(), ".."), names.end());
}

} // namespace
