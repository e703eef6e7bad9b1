/*
 * Gives tests a device backed by a temporary folder and wraps the multi-step calls needed to move
 * whole files through its file service. A test obtains a device from plugIn, passes it to open for
 * a connection, then hands that connection to readAll or writeAll. Failures come back as false or
 * a null pointer, so the calling test decides how to report them.
 */
#pragma once

#include "platform/mobiledevice/simulated/SimulatedDevice.h"

#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A simulated device in a folder of its own, and the steps the session takes
// to reach its services.
class SimulatedDeviceTestBase : public ::testing::Test {
protected:
    using SimulatedDevice = platform::mobiledevice::SimulatedDevice;

    SimulatedDeviceTestBase() : fixture(dir.path()) {}

    std::shared_ptr<SimulatedDevice> plugIn() { return std::make_shared<SimulatedDevice>(fixture.folder()); }

    // Connected, paired, in a session.
    static bool ready(SimulatedDevice& device)
    {
        // Short-circuiting keeps the order and stops at the first step that fails.
        return device.connect() && device.validatePairing() && device.startSession();
    }

    // A file-service connection the way the session opens one.
    static std::shared_ptr<platform::mobiledevice::AfcConnection> open(SimulatedDevice& device,
                                                                       const std::string& service = "com.apple.afc")
    {
        if (!ready(device))
            return nullptr;
        auto started = device.startService(service);
        // The session ends whether or not the service started; openAfc then needs only the started
        // service.
        device.stopSession();
        return started ? device.openAfc(started) : nullptr;
    }

    static bool readAll(platform::mobiledevice::AfcConnection& afc, const std::string& path, std::string& contents)
    {
        platform::mobiledevice::AfcFileHandle handle = 0;
        if (!afc.openFile(path, platform::mobiledevice::AfcOpenMode::ReadOnly, handle))
            return false;
        contents.clear();
        char buffer[4096];
        std::size_t done = 0;
        bool ok;
        // Zero bytes with success marks the end, so an empty file yields empty contents and true.
        while ((ok = afc.readFile(handle, buffer, sizeof buffer, done)) && done > 0)
            contents.append(buffer, done);
        // Closing comes first in the expression so that a failed read still releases the handle.
        return afc.closeFile(handle) && ok;
    }

    static bool writeAll(platform::mobiledevice::AfcConnection& afc, const std::string& path,
                         const std::string& contents)
    {
        platform::mobiledevice::AfcFileHandle handle = 0;
        if (!afc.openFile(path, platform::mobiledevice::AfcOpenMode::WriteOnly, handle))
            return false;
        std::size_t written = 0;
        // A write may take only part: if 4 of 10 bytes go through, the next call starts at offset
        // 4 with 6 left.
        while (written < contents.size()) {
            std::size_t done = 0;
            if (!afc.writeFile(handle, contents.data() + written, contents.size() - written, done)) {
                afc.closeFile(handle);
                return false;
            }
            written += done;
        }
        return afc.closeFile(handle);
    }

    // Must stay declared before fixture, whose constructor uses its path.
    testsupport::TempDir dir;
    testsupport::SimulatedDeviceFixture fixture;
};
