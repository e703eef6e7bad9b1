#pragma once

#include <string>

namespace backupformat {

// Copies of a device's backup folder that leave the backup itself as it is.
// A data file of the folder (named by the SHA-1 of its "domain-path") is
// linked into the copy where the file system allows, else copied: a run
// replaces such a file by a new one (idevicebackup2 removes a file it
// receives before writing it) and never writes it in place. Everything else
// is copied: idevicebackup2 writes Info.plist in place, and writes an item
// the device copies into the name it is copied to, which may exist (a
// manifest, a file in a folder such as Snapshot). Links, pipes and devices
// are left out.
class BackupStaging {
public:
    // Copies what the folder `source` holds into the empty folder `target`
    // (descriptors). Modes are kept, and times where the file system allows.
    static bool copyFolder(int source, int target, std::string& error);

    // A copy to restore from, with one entry left out: its data file and its
    // record in Manifest.mbdb. A restore of the copy leaves that file off the
    // device. `stagedFolder` is made and must not exist yet. `entryFileName`
    // is the data file name of the entry.
    static bool copyWithout(const std::string& backupFolder, const std::string& stagedFolder,
                            const std::string& entryFileName, std::string& error);

private:
    static bool copyEntries(int source, int target, bool linkDataFiles, std::string& error);
};

} // namespace backupformat
