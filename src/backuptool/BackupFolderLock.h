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
//
// Where the file system gives no lock (platform::FileLock), a reader reads
// all the same, through the descriptor, and nobody can be seen holding a
// replaced folder: it is taken only once it has stood replaced for a day.
class BackupFolderLock {
public:
    // The folder now at `path` (a link to a folder is followed), held until
    // the descriptor closes. Invalid with `error` set, and errno kept, when
    // it cannot be opened (ENOENT: there is none).
    static FileIo::Fd openForReading(const std::string& path, std::string& error);

    // Whether nobody holds the folder `folder`: it is then taken until that
    // descriptor closes, and nobody opens it for reading meanwhile.
    // `replacedIn` is the folder it was moved into when it was replaced (a
    // staging folder, whose own changes date the move), or -1: where the file
    // system gives no lock, the folder is taken once that one has stood
    // unchanged for a day, and never without it.
    static bool takeForRemoval(int folder, int replacedIn = -1);
};

} // namespace backupformat
