#pragma once

#include <string>

namespace backupformat {

// A copy of a device's backup folder to restore from, with one entry left out:
// its data file and its record in Manifest.mbdb. A restore of the copy leaves
// that file off the device. The backup itself is not changed; its data files
// are linked into the copy where the file system allows, else copied.
class BackupStaging {
public:
    // `stagedFolder` is made and must not exist yet. `entryFileName` is the
    // data file name of the entry (the SHA-1 of its "domain-path").
    static bool copyWithout(const std::string& backupFolder, const std::string& stagedFolder,
                            const std::string& entryFileName, std::string& error);
};

} // namespace backupformat
