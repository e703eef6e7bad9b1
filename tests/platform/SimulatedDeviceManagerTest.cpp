/*
 * Tests how device folders under one directory become arrival and removal messages. The fixture
 * puts two devices into dir and builds a manager over it with a dispatcher that the test runs by
 * hand, so messages wait until runPending or runUntil. A test subscribes, lets the first arrivals
 * through, often clears the list, acts, and then compares the events that the listener collected,
 * including their order.
 */
#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"

#include "SimulatedDeviceTestBase.h"

#include "support/ManualDispatcher.h"

#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

using platform::mobiledevice::Device;
using platform::mobiledevice::DeviceMessage;
using platform::mobiledevice::SimulatedDeviceManager;
using platform::mobiledevice::SimulatedFaultSettings;
using testsupport::ManualDispatcher;
using testsupport::SimulatedDeviceFixture;

namespace {
const char* const kSecond = "1111111111111111111111111111111111111111";

class SimulatedDeviceManagerTest : public SimulatedDeviceTestBase {
protected:
    // Members are built in the order of their declaration: the second device's folder, then the
    // dispatcher, then the manager that is given it. They are destroyed the other way round, the
    // manager first.
    SimulatedDeviceManagerTest() : second(dir.path(), kSecond), manager(dir.path(), dispatcher) {}

    SimulatedDeviceManager::Listener listener()
    {
        return [this](const std::shared_ptr<Device>& device, DeviceMessage message) {
            EXPECT_TRUE(dispatcher.isMainThread());
            // A message without a device is stored with an empty name instead of reading through
            // null.
            events.emplace_back(device ? device->identifier() : "", message);
        };
    }

    using Event = std::pair<std::string, DeviceMessage>;
    SimulatedDeviceFixture second;
    ManualDispatcher dispatcher;
    SimulatedDeviceManager manager;
    std::vector<Event> events;
};
} // namespace

TEST_F(SimulatedDeviceManagerTest, DevicesPresentArriveThroughTheDispatcher)
{
    dir.write("notADevice/readme.txt", "no device.plist here");
    dir.write("stray.txt", "");
    // This folder does have a device.plist; it is passed over for the dot at the start of its
    // name.
    dir.write(".being-built/device.plist", "<plist version=\"1.0\"><dict/></plist>");
    ASSERT_TRUE(manager.subscribe(listener()));
    // A second subscription is refused while the first stands, and the first still gets its
    // messages.
    EXPECT_FALSE(manager.subscribe(listener()));
    EXPECT_TRUE(events.empty());
    dispatcher.runPending();
    EXPECT_EQ(events,
              (std::vector<Event>{{fixture.udid(), DeviceMessage::Arrived}, {kSecond, DeviceMessage::Arrived}}));
    EXPECT_TRUE(manager.device(kSecond));
    EXPECT_FALSE(manager.device("notADevice"));
}

TEST_F(SimulatedDeviceManagerTest, PlugAndUnplugAreReportedAndAPulledDeviceIsDead)
{
    ASSERT_TRUE(manager.subscribe(listener()));
    dispatcher.runPending();
    events.clear();

    const auto device = manager.device(kSecond);
    const auto afc = open(*device);
    ASSERT_TRUE(afc);
    // The manager forgets the device at once, before the dispatcher has delivered the message, so
    // the second call finds nothing to unplug.
    EXPECT_TRUE(manager.unplug(kSecond));
    EXPECT_FALSE(manager.unplug(kSecond));
    EXPECT_FALSE(manager.device(kSecond));
    platform::mobiledevice::AfcInfo info;
    EXPECT_FALSE(afc->fileInfo("/", info));

    // Its folder appears after the subscription, so it arrives through plugIn.
    SimulatedDeviceFixture third(dir.path(), "2222222222222222222222222222222222222222");
    EXPECT_TRUE(manager.plugIn(third.udid()));
    EXPECT_FALSE(manager.plugIn(third.udid()));
    EXPECT_FALSE(manager.plugIn("no-such-device"));
    // An existing directory, but not the name of a device folder.
    EXPECT_FALSE(manager.plugIn(".."));
    EXPECT_TRUE(manager.plugIn(kSecond));
    dispatcher.runPending();
    EXPECT_EQ(events, (std::vector<Event>{{kSecond, DeviceMessage::Removed},
                                          {third.udid(), DeviceMessage::Arrived},
                                          {kSecond, DeviceMessage::Arrived}}));
    // Plugged in again, it is a new attachment that works.
    const auto again = manager.device(kSecond);
    EXPECT_NE(again, device);
    EXPECT_TRUE(open(*again));
}

TEST_F(SimulatedDeviceManagerTest, ADeviceLostMidTransferIsReportedOnTheMainThread)
{
    ASSERT_TRUE(manager.subscribe(listener()));
    dispatcher.runPending();
    events.clear();
    fixture.writeFile("Media/movie.m4v", std::string(4096, 'm'));
    SimulatedFaultSettings faults;
    // The file has 4096 bytes, so the device goes away in the middle of reading it.
    faults.unplugAfterBytes = 1000;
    fixture.writeFaults(faults);

    const auto device = manager.device(fixture.udid());
    // The transfer runs here while the main thread works the dispatcher. The listener checks that
    // it is called on the main thread, so events is touched by that thread alone and needs no
    // lock.
    std::thread worker([&] {
        auto afc = open(*device);
        std::string contents;
        EXPECT_FALSE(afc && readAll(*afc, "/movie.m4v", contents));
    });
    EXPECT_TRUE(dispatcher.runUntil([&] { return !events.empty(); }));
    worker.join();
    EXPECT_EQ(events, (std::vector<Event>{{fixture.udid(), DeviceMessage::Removed}}));
}

TEST_F(SimulatedDeviceManagerTest, NothingReachesAListenerAfterItUnsubscribed)
{
    ASSERT_TRUE(manager.subscribe(listener()));
    // The dispatcher has not run since subscribe, so arrivals still waiting have to be dropped
    // along with the later removal.
    manager.unsubscribe();
    manager.unplug(kSecond);
    dispatcher.runPending();
    EXPECT_TRUE(events.empty());

    SimulatedDeviceManager missing(dir.file("absent"), dispatcher);
    EXPECT_FALSE(missing.subscribe(listener()));
}
