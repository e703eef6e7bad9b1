#pragma once

#include "FileIo.h"

#include <string>

namespace backupformat {

// How a device's backup folder is read while another run may replace it
// (StagedBackup). A reader holds the folder it opened with a shared lock,
// taken while the folder still stands at its path, and reads everything
// through that descriptor: it sees one backup whole, the one it opened, even
// when a new one takes the path meanwhile. A replaced folder is removed only
// by whoever can take it for itself, that is once no reader holds it.
class BackupFolderLock {
public:
    // The folder now at `path` (a link to a folder is followed), held until
    // the descriptor closes. Invalid with `error` set, and errno kept, when
    // it cannot be opened (ENOENT: there is none).
    static FileIo::Fd openForReading(const std::string& path, std::string& error);

    // Whether nobody holds the folder `folder`: it is then taken until that
    // descriptor closes, and nobody opens it for reading meanwhile.
    static bool takeForRemoval(int folder);
};

} // namespace backupformat
