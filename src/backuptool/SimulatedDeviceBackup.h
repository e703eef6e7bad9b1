#pragma once

#include <optional>
#include <string>

namespace backupformat {

// The full backup and the restore of a simulated device: $QUENBAR_SIMULATED_DEVICES/<udid>/
// with device.plist, whose BackupSource/<Domain>/<relative path> tree is what
// the backup captures. device.plist's "BackupEncrypted" (boolean) and
// "BackupPassword" (string) say whether and with what the backup is encrypted.
class SimulatedDeviceBackup {
public:
    static constexpr const char* kDevicesVariable = "QUENBAR_SIMULATED_DEVICES";

    // The simulated device's folder, when there is one for this identifier.
    static std::optional<std::string> deviceFolder(const std::string& deviceIdentifier);

    // Backs the device up into `backupRoot`/<udid>. Symbolic links in the
    // source are not followed nor backed up.
    static bool run(const std::string& deviceFolder, const std::string& deviceIdentifier, const std::string& backupRoot,
                    std::string& error);

    // Puts the backup in `backupFolder` back on the device: its BackupSource
    // becomes what the backup holds, nothing more. An encrypted backup opens
    // with `password` alone, as a device opens it with the one the computer
    // gives: without it, or with another, nothing changes. The old
    // BackupSource goes only once the new one is complete.
    static bool restore(const std::string& deviceFolder, const std::string& backupFolder,
                        const std::optional<std::string>& password, std::string& error);
};

} // namespace backupformat
