#pragma once

#include "FakeMediaAfc.h"

#include "device/BackupToolHost.h"
#include "device/iOSDeviceTypes.h"

#include <atomic>
#include <filesystem>
#include <memory>

// The session as the driver sees it: errors, the connected device, its media
// partition and a plain local copy.
class FakeBackupToolHost : public BackupToolHost {
public:
    void setLatestErrorCode(int value) override { code = value; }
    void setLatestErrorMessage(const std::string& value) override { message = value; }
    std::string getLatestErrorMessage() const override { return message; }
    std::string deviceIdentifier() const override { return udid; }
    unsigned connectionNumber() const override { return *connections; }
    void setStatusText(const std::string& text) override { statusText = text; }
    int iosMajorVersion() const override { return iosMajor; }
    std::shared_ptr<platform::mobiledevice::AfcConnection> openMediaConnection() override
    {
        return mediaAvailable ? std::make_shared<FakeMediaAfc>(media) : nullptr;
    }
    bool copyLocalFile(const std::string& source, const std::string& destination) override
    {
        std::error_code ec;
        std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            code = iOSDeviceErrorFileCopy;
            message = "copy failed: " + destination;
        }
        return !ec;
    }

    int code = 0;
    std::string message;
    std::string udid = "UDID";
    // Counted up by a test's thread while the driver waits on another.
    std::shared_ptr<std::atomic<unsigned>> connections = std::make_shared<std::atomic<unsigned>>(1);
    std::string statusText;
    int iosMajor = 6;
    bool mediaAvailable = true;
    std::shared_ptr<FakeMediaAfc::State> media = std::make_shared<FakeMediaAfc::State>();
};
