#pragma once

#include "LocalItems.h"

#include "platform/ProcessRunner.h"
#include "platform/mobiledevice/AfcConnection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BackupToolHost;

// Drives quenbar-backup for the device session: full backups of the connected
// device under the media player's sync lock, extraction of single items into
// local folders, and questions about the backups folder. An empty backup
// folder means the user's backups folder; an empty device identifier means
// the connected device.
class BackupToolDriver {
public:
    struct Settings {
        // quenbar-backup beside the running program unless set.
        std::string toolPath;
        std::chrono::milliseconds extractionTimeout{20000};
        std::chrono::milliseconds terminationGrace{2000};
        // Removing tracking data: how often to look for the restarted device,
        // how long it may take to come back, and the pause once it is back.
        std::chrono::milliseconds restartPoll{1000};
        std::chrono::milliseconds restartTimeout{std::chrono::minutes(10)};
        std::chrono::milliseconds afterRestart{30000};
        // A backup run that failed: how long the session may take to hear
        // that the device left during it, and how often to look.
        std::chrono::milliseconds departureWait{3000};
        std::chrono::milliseconds departurePoll{100};
        // The backup entry of the device's location database.
        std::string trackingEntry = "02c5b9a8490549a6ed9d83775212eef8333dbeb0";
    };

    explicit BackupToolDriver(BackupToolHost& host);
    BackupToolDriver(BackupToolHost& host, Settings settings);
    BackupToolDriver(const BackupToolDriver&) = delete;
    BackupToolDriver& operator=(const BackupToolDriver&) = delete;

    // Failure leaves code 8; the text says so when the device left during the
    // run, and when the disk of the backups folder lacked room for it.
    bool backupDevice(const std::string& backupFolder);
    // The last backup failed for want of room on the disk of the backups
    // folder, and left the last complete backup as it was.
    bool backupFoundDiskFull() const { return m_diskFull; }
    // Failure leaves code 9 when the backup's password is missing or wrong,
    // else 10 (the text says when the backup itself is damaged).
    bool extractFromBackup(const std::string& domain, const std::string& relativePath,
                           const std::string& destinationFolder, const std::optional<std::string>& password,
                           const std::string& backupFolder, const std::string& deviceIdentifier);
    // Puts the backup of the device `source` in `backupFolder` back on the
    // connected device, under the sync lock; an encrypted backup needs its
    // password. The device restarts once it is done. Failure leaves code 8.
    bool restoreFromBackup(const std::string& backupFolder, const std::string& source,
                           const std::optional<std::string>& password);
    // iOS 4 only: restores the device's backup without its location database,
    // waits until the device has restarted, and backs it up again; the status
    // text then says so. Failure leaves code 8. Blocks for minutes.
    bool removeTrackingData(const std::string& backupFolder, const std::optional<std::string>& password);
    bool isBackupEncrypted(const std::string& backupFolder, const std::string& deviceIdentifier);
    bool backupExists(const std::string& backupFolder, const std::string& deviceIdentifier);
    // Seconds since 1970 of the backup's Manifest.plist; 0 when there is none.
    std::int64_t getBackupDate(const std::string& backupFolder, const std::string& deviceIdentifier);

    bool isBackupDone() const { return m_backupDone; }
    // At disconnection.
    void clearBackupDone() { m_backupDone = false; }

    static std::string getBackupFolder();
    static std::string defaultToolPath();

    static constexpr const char* kLockSyncFile = "/com.apple.itunes.lock_sync";
    static constexpr const char* kSyncingFile = "/com.apple.itunes.syncing";

private:
    std::string manifestPath(const std::string& backupFolder, const std::string& deviceIdentifier) const;
    bool lockSync();
    void unlockSync();
    // Runs the tool, with " --root" and the folder when one is given, while
    // the sync lock shows that nobody else is syncing (not started without the
    // lock); a password goes on its standard input.
    platform::ProcessRunner::Result runUnderSyncLock(const std::string& device, std::vector<std::string> arguments,
                                                     const std::string& backupFolder,
                                                     const std::optional<std::string>& password);
    bool waitForRestart(const std::string& device, unsigned connectionBefore);
    // Whether the device `device`, connection `connectionBefore`, has left
    // (or left and come back), given `wait` for the session to hear of it.
    bool deviceLeft(const std::string& device, unsigned connectionBefore, std::chrono::milliseconds wait);
    platform::ProcessRunner::Result runCommand(const std::vector<std::string>& arguments,
                                               std::chrono::milliseconds timeout,
                                               const std::optional<std::string>& standardInput);
    void fail(int code, const std::string& message);

    BackupToolHost& m_host;
    Settings m_settings;
    LocalItems m_local;
    // One backup or extraction at a time; it also guards the sync lock's state.
    std::mutex m_commandMutex;
    std::atomic<bool> m_backupDone{false};
    std::atomic<bool> m_diskFull{false};
    std::shared_ptr<platform::mobiledevice::AfcConnection> m_syncConnection;
    platform::mobiledevice::AfcFileHandle m_syncLockFile = 0;
};
