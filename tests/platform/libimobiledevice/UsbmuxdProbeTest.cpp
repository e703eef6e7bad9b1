// Whether usbmuxd answers, against a socket nobody listens on and against
// the wire test device.
#include "platform/mobiledevice/libimobiledevice/UsbmuxdProbe.h"
#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "support/ManualDispatcher.h"
#include "support/TempDir.h"
#include "support/wire/WireDeviceFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

using namespace platform::mobiledevice;

namespace {

// No file is ever made at the socket path, so usbmuxd counts as silent until a test serves one
// itself.
class UsbmuxdProbeTest : public testing::Test {
protected:
    // The 1 overwrites a value already in the environment; without it a usbmuxd of the machine
    // itself could answer and change the results.
    UsbmuxdProbeTest() { ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + dir.file("nobody.sock")).c_str(), 1); }
    ~UsbmuxdProbeTest() override { ::unsetenv("USBMUXD_SOCKET_ADDRESS"); }

    // The mode is set by chmod after the write, so the umask has no say in whether the file is
    // executable.
    std::string program(const std::string& name, mode_t mode)
    {
        const std::string path = dir.write(name, "#!/bin/sh\n");
        ::chmod(path.c_str(), mode);
        return path;
    }

    // A sysfs-like folder of USB devices, each with its vendor number.
    std::string usbDevices(const std::vector<std::string>& vendors)
    {
        // The counter gives every call a fresh folder (usb-1, usb-2), so the devices of one case
        // are not seen by the next.
        const std::string folder = dir.file("usb-" + std::to_string(++m_folders));
        ::mkdir(folder.c_str(), 0755);
        int port = 0;
        // The write takes a path relative to the temporary folder, so that folder's path and the
        // slash after it are cut off. The vendors 1d6b and 05ac become 1-1/idVendor and
        // 1-2/idVendor.
        for (const std::string& vendor : vendors)
            dir.write(folder.substr(dir.path().size() + 1) + "/1-" + std::to_string(++port) + "/idVendor",
                      vendor + "\n");
        // An interface has no vendor of its own.
        ::mkdir((folder + "/1-1:1.0").c_str(), 0755);
        return folder;
    }

    testsupport::TempDir dir;
    int m_folders = 0;
};

} // namespace

TEST_F(UsbmuxdProbeTest, WhenUsbmuxdIsSilentItTellsWhetherThatHidesADevice)
{
    using State = UsbmuxdProbe::State;
    const std::string installed = program("usbmuxd", 0755);
    const std::string notExecutable = program("plain", 0644);
    struct Case {
        std::vector<std::string> programs;
        std::vector<std::string> vendors;
        State expected;
    };
    // A program counts only if it exists and is executable, and one such program in the list is
    // enough. Without one the state is NotInstalled even with 05ac attached. The vendor must match
    // as a whole: 05acx leaves the state Idle.
    const Case cases[] = {
        {{}, {"1d6b", "05ac"}, State::NotInstalled},
        {{dir.file("missing"), notExecutable}, {"05ac"}, State::NotInstalled},
        {{dir.file("missing"), installed}, {"1d6b", "05ac"}, State::DeviceUnseen},
        {{installed}, {"1d6b", "05acx"}, State::Idle},
        {{installed}, {}, State::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.programs.size() << " programs, " << c.vendors.size() << " devices");
        EXPECT_EQ(UsbmuxdProbe::check({c.programs, usbDevices(c.vendors)}), c.expected);
    }
    // A devices folder that does not exist counts as one without devices.
    EXPECT_EQ(UsbmuxdProbe::check({{installed}, dir.file("no-usb")}), State::Idle);
}

TEST_F(UsbmuxdProbeTest, AnsweringUsbmuxdIsNoProblem)
{
    testsupport::WireDeviceFixture f;
    f.serve();
    // With no programs and 05ac attached a silent usbmuxd would give NotInstalled, as in the first
    // case above, so an answer outweighs both.
    EXPECT_EQ(UsbmuxdProbe::check({{}, usbDevices({"05ac"})}), UsbmuxdProbe::State::Answers);
}

TEST_F(UsbmuxdProbeTest, TheManagerTellsOnceAndKeepsItsSubscription)
{
    testsupport::ManualDispatcher dispatcher;
    std::vector<std::pair<bool, DeviceMessage>> reports;
    {
        LibimobiledeviceManager manager(dispatcher, {{}, usbDevices({})});
        ASSERT_TRUE(manager.subscribe([&reports](const std::shared_ptr<Device>& device, DeviceMessage message) {
            reports.emplace_back(device != nullptr, message);
        }));
        ASSERT_TRUE(dispatcher.runUntil([&] { return !reports.empty(); }));
        manager.unsubscribe();
    }
    // Whatever is still queued runs after the manager is gone, so a second report would show in
    // the count below.
    dispatcher.runPending();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].first);
    EXPECT_EQ(reports[0].second, DeviceMessage::ServiceNotInstalled);
}
