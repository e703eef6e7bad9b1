#include "HeardDevice.h"

#include "platform/mobiledevice/libimobiledevice/DeviceEventRegistry.h"
#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::mobiledevice;

namespace {

class DeviceEventRegistryTest : public testing::Test {
protected:
    DeviceEventRegistryTest()
        : registry([this](const std::string& identifier, InterfaceType type) {
              ++made;
              return std::make_shared<LibimobiledeviceDevice>(identifier, type);
          })
    {
        listen();
    }

    void listen()
    {
        registry.setListener([this](const std::shared_ptr<Device>& device, DeviceMessage message) {
            reports.push_back({device, message});
        });
    }

    DeviceEventRegistry registry;
    std::vector<HeardDevice> reports;
    int made = 0;
};

} // namespace

TEST_F(DeviceEventRegistryTest, RemovalHandsOverTheDeviceThatArrived)
{
    registry.handle("udid-1", InterfaceType::USB, DeviceMessage::Arrived);
    registry.handle("udid-1", InterfaceType::USB, DeviceMessage::Other);
    registry.handle("udid-1", InterfaceType::USB, DeviceMessage::Removed);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message, DeviceMessage::Arrived);
    EXPECT_EQ(reports[0].device->identifier(), "udid-1");
    EXPECT_EQ(reports[0].device->interfaceType(), InterfaceType::USB);
    EXPECT_EQ(reports[1].message, DeviceMessage::Other);
    EXPECT_EQ(reports[2].message, DeviceMessage::Removed);
    EXPECT_EQ(reports[1].device, reports[0].device);
    EXPECT_EQ(reports[2].device, reports[0].device);

    // Plugged in again: a new arrival with a fresh device.
    registry.handle("udid-1", InterfaceType::USB, DeviceMessage::Arrived);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_NE(reports[3].device, reports[0].device);
}

TEST_F(DeviceEventRegistryTest, RepeatedArrivalIsReportedOnceButEachAttachmentCounts)
{
    registry.handle("udid-1", InterfaceType::USB, DeviceMessage::Arrived);
    registry.handle("udid-1", InterfaceType::USB, DeviceMessage::Arrived);
    registry.handle("udid-1", InterfaceType::Network, DeviceMessage::Arrived);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(reports[1].device->interfaceType(), InterfaceType::Network);

    // Leaving the network leaves the USB attachment in place.
    registry.handle("udid-1", InterfaceType::Network, DeviceMessage::Removed);
    registry.handle("udid-1", InterfaceType::USB, DeviceMessage::Arrived);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].device, reports[1].device);
    EXPECT_EQ(reports[2].message, DeviceMessage::Removed);
}

TEST_F(DeviceEventRegistryTest, NewsOfADeviceNeverReportedIsIgnored)
{
    registry.handle("udid-2", InterfaceType::USB, DeviceMessage::Removed);
    registry.handle("udid-2", InterfaceType::USB, DeviceMessage::Other);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(made, 0);
}

TEST_F(DeviceEventRegistryTest, WithoutListenerNothingIsReportedAndTheDevicesAreForgotten)
{
    registry.handle("udid-1", InterfaceType::USB, DeviceMessage::Arrived);
    registry.setListener({});
    registry.handle("udid-2", InterfaceType::USB, DeviceMessage::Arrived);
    registry.handle("udid-1", InterfaceType::USB, DeviceMessage::Removed);
    EXPECT_EQ(reports.size(), 1u);

    // A new subscription hears of the attached device again.
    listen();
    registry.handle("udid-1", InterfaceType::USB, DeviceMessage::Arrived);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].message, DeviceMessage::Arrived);
}
