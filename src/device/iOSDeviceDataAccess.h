#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the personal-data and media readers use of the device session: the
// latest error, the device backup and copies off the media partition. An empty
// backup folder means the user's backups folder; an empty device identifier
// means the connected device.
class iOSDeviceDataAccess {
public:
    virtual ~iOSDeviceDataAccess() = default;

    virtual bool isConnected() const = 0;
    virtual std::string getSerialNumber() const = 0;

    virtual void setLatestErrorCode(int code) = 0;
    virtual int getLatestErrorCode() const = 0;
    virtual void setLatestErrorMessage(const std::string& message) = 0;
    virtual std::string getLatestErrorMessage() const = 0;

    virtual void beginOperation(bool userInitiated) = 0;
    virtual void endOperation(bool userInitiated) = 0;

    virtual bool backupExists(const std::string& backupFolder, const std::string& deviceIdentifier) = 0;
    // Seconds since 1970 of the backup's Manifest.plist; 0 when there is none.
    virtual std::int64_t getBackupDate(const std::string& backupFolder, const std::string& deviceIdentifier) = 0;
    virtual bool isBackupEncrypted(const std::string& backupFolder, const std::string& deviceIdentifier) = 0;
    // A full backup has completed during the current connection.
    virtual bool isBackupDone() const = 0;
    // A full backup of the connected device; failure leaves code 8.
    virtual bool backupDevice(const std::string& backupFolder) = 0;
    // Extracts one file or folder of the backup into `destinationFolder`;
    // failure leaves code 9 (encrypted, wrong or missing password) or 10.
    virtual bool extractFromBackup(const std::string& domain, const std::string& relativePath,
                                   const std::string& destinationFolder, const std::optional<std::string>& password,
                                   const std::string& backupFolder, const std::string& deviceIdentifier) = 0;

    virtual bool connectToMediaPartition() = 0;
    virtual bool fileExists(const std::string& devicePath) = 0;
    // Copies a device file or folder to the local path; failure leaves code 11.
    virtual bool copyFromDevice(const std::string& devicePath, const std::string& localPath, int depth) = 0;
    virtual bool localFileExists(const std::string& path) = 0;
    virtual bool copyLocalFile(const std::string& source, const std::string& destination) = 0;
};
