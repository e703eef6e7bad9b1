#pragma once

#include <string>

namespace backupformat {

// Whether a backup folder that a run has just written holds the whole backup
// its manifests describe. idevicebackup2 does not check its writes: on a full
// disk it leaves files empty or cut short and still reports success, so a run
// is complete only once its folder passes this check.
class BackupCompleteness {
public:
    // Manifest.plist and Manifest.mbdb read, Status.plist and Info.plist read
    // where present, and every regular file Manifest.mbdb lists present with
    // the size it gives (encrypted: that size padded to whole cipher blocks,
    // as FileCipher writes it; a file of no bytes may be left out). False with
    // `error` naming the first shortfall and how many there are.
    static bool check(const std::string& backupFolder, std::string& error);
};

} // namespace backupformat
