#include "BackupFolderLock.h"

#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace backupformat {

namespace {

// Each try loses only to a replacement made between the open and the lock:
// this many in a row is a folder replaced without pause.
constexpr int kTries = 100;

} // namespace

FileIo::Fd BackupFolderLock::openForReading(const std::string& path, std::string& error)
{
    for (int i = 0; i < kTries; ++i) {
        FileIo::Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid()) {
            const int code = errno;
            error = "cannot open the backup folder " + path + ": " + std::strerror(code);
            errno = code;
            return folder;
        }
        // Waits only while a replaced folder is being removed, after which
        // it is no longer the one at the path. Where the file system gives no
        // lock, the descriptor alone keeps the reader on the folder it opened.
        if (platform::FileLock::shared(folder.get()) == platform::FileLock::Outcome::Failed) {
            const int code = errno;
            error = "cannot hold the backup folder " + path + ": " + std::strerror(code);
            errno = code;
            return FileIo::Fd();
        }
        struct stat opened {};
        struct stat current {};
        if (::fstat(folder.get(), &opened) == 0 && ::stat(path.c_str(), &current) == 0 &&
            opened.st_dev == current.st_dev && opened.st_ino == current.st_ino)
            return folder;
    }
    error = "the backup folder " + path + " is replaced again and again";
    errno = EAGAIN;
    return FileIo::Fd();
}

bool BackupFolderLock::takeForRemoval(int folder, int replacedIn)
{
    switch (platform::FileLock::exclusive(folder)) {
    case platform::FileLock::Outcome::Taken: return true;
    case platform::FileLock::Outcome::Unavailable:
        return replacedIn >= 0 && platform::FileLock::unchangedForADay(replacedIn);
    case platform::FileLock::Outcome::Held:
    case platform::FileLock::Outcome::Failed: break;
    }
    return false;
}

} // namespace backupformat
