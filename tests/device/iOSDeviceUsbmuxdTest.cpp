// The session over the real device manager when usbmuxd does not answer.
#include "SessionFixture.h"

#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

using platform::mobiledevice::LibimobiledeviceManager;

// Runs a session over the real manager twice, without and with an installed usbmuxd, while the
// socket address names a path in the fixture's folder where nothing listens. Each case must start,
// then report one error whose text fits the cause, and stay unconnected.
TEST(iOSDeviceUsbmuxd, WithoutUsbmuxdTheUserIsToldWhyNoDeviceArrives)
{
    struct Case {
        bool installed;
        const char* text;
    };
    const Case cases[] = {
        {false, "Quenbar cannot see devices on USB: usbmuxd, the service that finds them, is not installed. Install "
                "the package usbmuxd (scripts/setup.sh installs it), then connect the device again."},
        {true, "A device is connected on USB, but usbmuxd, the service that finds devices, does not answer, so "
               "Quenbar cannot see it. Start usbmuxd (for example: sudo systemctl start usbmuxd), then connect the "
               "device again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed);
        // A fresh fixture per case keeps the first case's error out of the second's count.
        SessionFixture f;
        ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + f.dir.file("nobody.sock")).c_str(), 1);
        // Written in both cases: only the list of places passed below makes usbmuxd count as
        // installed.
        const std::string program = f.dir.write("usbmuxd", "#!/bin/sh\n");
        ::chmod(program.c_str(), 0755);
        // One device of the maker on USB.
        f.dir.write("usb/1-1/idVendor", "05ac\n");
        auto manager = std::make_shared<LibimobiledeviceManager>(
            f.dispatcher,
            platform::mobiledevice::UsbmuxdProbe::Places{
                c.installed ? std::vector<std::string>{program} : std::vector<std::string>{}, f.dir.file("usb")});
        // The subscription stands: the device arrives once usbmuxd answers.
        EXPECT_TRUE(f.startWith(manager));
        ASSERT_TRUE(f.dispatcher.runUntil([&] { return !f.eventsOf(iOSDeviceEventError).empty(); }));
        // The wait ends at the first error; running what is still queued lets a repeated one show
        // up in the count.
        f.dispatcher.runPending();
        const auto errors = f.eventsOf(iOSDeviceEventError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, c.text);
        EXPECT_FALSE(f.session->isConnected());
        // The session ends while the variable still names the dead socket.
        f.session.reset();
        ::unsetenv("USBMUXD_SOCKET_ADDRESS");
    }
}
