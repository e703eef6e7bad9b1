#pragma once

#include "device/iOSDeviceDataAccess.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// A device session for the database readers: the backup is a folder laid out
// as <Domain>/<relative path>, the media partition another folder. Faults are
// switched on by the fields below and leave the session's codes: 8 backup,
// 9 encrypted backup without the right password, 10 extraction, 11 copy.
class FakeDeviceDataAccess : public iOSDeviceDataAccess {
public:
    FakeDeviceDataAccess(std::string backupSource, std::string mediaRoot);

    // Fault switches and state.
    bool hasBackup = true;
    bool failBackup = false;
    std::optional<std::string> encryptionPassword; // set: the backup is encrypted
    std::set<std::string> failingExtractions;      // relative paths whose extraction fails
    bool failMediaPartition = false;
    std::set<std::string> failingCopies; // device paths whose copy fails

    // What the reader did.
    int backups = 0;
    int openOperations = 0; // begun and not yet ended
    std::vector<std::string> extractedPaths;

    bool isConnected() const override { return true; }
    std::string getSerialNumber() const override { return "C39FAKE0DTC1"; }
    void setLatestErrorCode(int code) override { m_code = code; }
    int getLatestErrorCode() const override { return m_code; }
    void setLatestErrorMessage(const std::string& message) override { m_message = message; }
    std::string getLatestErrorMessage() const override { return m_message; }
    void beginOperation(bool) override { ++openOperations; }
    void endOperation(bool) override { --openOperations; }
    bool backupExists(const std::string&, const std::string&) override { return hasBackup; }
    std::int64_t getBackupDate(const std::string&, const std::string&) override { return hasBackup ? 1370000000 : 0; }
    bool isBackupEncrypted(const std::string&, const std::string&) override { return encryptionPassword.has_value(); }
    bool isBackupDone() const override { return backups > 0; }
    bool backupDevice(const std::string& backupFolder) override;
    bool extractFromBackup(const std::string& domain, const std::string& relativePath,
                           const std::string& destinationFolder, const std::optional<std::string>& password,
                           const std::string& backupFolder, const std::string& deviceIdentifier) override;
    bool connectToMediaPartition() override;
    bool fileExists(const std::string& devicePath) override;
    bool copyFromDevice(const std::string& devicePath, const std::string& localPath, int depth) override;
    bool localFileExists(const std::string& path) override;
    bool copyLocalFile(const std::string& source, const std::string& destination) override;

private:
    bool failWith(int code, const std::string& message);

    std::string m_backupSource;
    std::string m_mediaRoot;
    int m_code = 0;
    std::string m_message;
};

} // namespace testsupport
