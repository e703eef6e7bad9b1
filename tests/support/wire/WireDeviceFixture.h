#pragma once

#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"
#include "support/wire/WireDevice.h"

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

// A simulated device folder served over the wire in a test's own folder:
// libusbmuxd finds its socket through the environment, so nothing outside
// the folder is touched. Call serve() once the folder is arranged.
struct WireDeviceFixture {
    TempDir dir;
    SimulatedDeviceFixture device{dir.file("devices")};
    WireDevice wire{dir.file("usbmuxd.sock"), device.folder()};

    void serve()
    {
        if (!wire.start())
            throw std::runtime_error("the test device cannot listen on " + dir.file("usbmuxd.sock"));
        ::setenv("USBMUXD_SOCKET_ADDRESS", wire.socketAddress().c_str(), 1);
    }
};

} // namespace testsupport
