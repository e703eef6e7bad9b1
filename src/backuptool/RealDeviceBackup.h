#pragma once

#include <optional>
#include <string>

// The full backup of a device on USB, made by idevicebackup2 into
// `backupRoot`/<udid>. The session that starts us holds no sync lock by then:
// idevicebackup2 takes the device's sync lock itself, for as long as the
// backup runs. While it runs, the device's presence is watched: when the
// device goes away, idevicebackup2 is ended and the backup fails.
class RealDeviceBackup {
public:
    // Complete only with a Manifest.plist of this run's: `backupRoot` is a
    // copy of the last complete backup (StagedBackup), whose manifest does
    // not describe what the run wrote.
    static bool run(const std::string& deviceIdentifier, const std::string& backupRoot, std::string& error);
    // Puts the backup `backupRoot`/<source> back on the device, system files
    // included, removing what the backup does not hold; the device restarts
    // when it is done. idevicebackup2 takes the sync lock itself here too.
    // An encrypted backup needs its password, which idevicebackup2 takes on
    // its standard input (and, where it reads it, from BACKUP_PASSWORD in its
    // environment), never on its command line.
    static bool restore(const std::string& deviceIdentifier, const std::string& sourceIdentifier,
                        const std::string& backupRoot, const std::optional<std::string>& password, std::string& error);

private:
    static bool devicePresent(const std::string& deviceIdentifier);
};
