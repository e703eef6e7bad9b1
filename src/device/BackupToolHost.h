#pragma once

#include "platform/mobiledevice/AfcConnection.h"

#include <memory>
#include <string>

// What the backup-tool driver needs of the device session that owns it.
class BackupToolHost {
public:
    virtual ~BackupToolHost() = default;

    virtual void setLatestErrorCode(int code) = 0;
    virtual void setLatestErrorMessage(const std::string& message) = 0;
    virtual std::string getLatestErrorMessage() const = 0;

    // The connected device's identifier; empty when no device is connected.
    virtual std::string deviceIdentifier() const = 0;
    // Counts the devices that connected to the session: it changes when a
    // device, or the same one, connects again.
    virtual unsigned connectionNumber() const = 0;
    virtual void setStatusText(const std::string& text) = 0;
    virtual int iosMajorVersion() const = 0;
    // A new file-service connection of its own to the device's media
    // partition, whatever partition the session itself is on; null when it
    // cannot be had.
    virtual std::shared_ptr<platform::mobiledevice::AfcConnection> openMediaConnection() = 0;
    // Copies one local file over another; a failure leaves its own error.
    virtual bool copyLocalFile(const std::string& source, const std::string& destination) = 0;
};
