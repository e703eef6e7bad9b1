#include "FileLock.h"

#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

// Longer than any work lasts: a backup run or a copy changes its items as it
// goes, and nothing reads a backup for this long.
constexpr std::chrono::hours kQuietFor{24};

FileLock::Outcome takeLock(int fd, int operation)
{
    int result = 0;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return FileLock::Outcome::Taken;
    const int code = errno;
    if (code == EWOULDBLOCK)
        return FileLock::Outcome::Held;
    // EBADF for a descriptor that is open: one that an exclusive lock needs open for writing.
    const bool unavailable = code == ENOLCK || code == EOPNOTSUPP || (code == EBADF && ::fcntl(fd, F_GETFD) != -1);
    errno = code;
    return unavailable ? FileLock::Outcome::Unavailable : FileLock::Outcome::Failed;
}

bool changedSince(const struct stat& info, std::chrono::system_clock::time_point since)
{
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) +
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    return changed > since;
}

// Opens the regular file `name` of `folder` for a sweep to take: for writing
// where it can be, else for reading (an exclusive lock may then be
// unavailable). Never follows a link, never opens anything but a regular
// file, never waits; -1 when it cannot.
int openToTake(int folder, const char* name)
{
    struct stat named {};
    // Only a regular file is opened: opening a FIFO or a device could block or act.
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISREG(named.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int flags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folder, name, O_RDWR | flags);
    if (fd < 0 && errno != ENOENT)
        fd = ::openat(folder, name, O_RDONLY | flags);
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool sameItem(int folder, const char* name, int fd)
{
    struct stat named {};
    struct stat opened {};
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

} // namespace

FileLock::Outcome FileLock::exclusive(int fd)
{
    return takeLock(fd, LOCK_EX | LOCK_NB);
}

FileLock::Outcome FileLock::shared(int fd)
{
    return takeLock(fd, LOCK_SH);
}

bool FileLock::unchangedForADay(int fd)
{
    const auto since = std::chrono::system_clock::now() - kQuietFor;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || changedSince(info, since))
        return false;
    if (!S_ISDIR(info.st_mode))
        return true;
    // A listing of its own, which leaves the caller's position in the folder as it is.
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!listing) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    bool unchanged = true;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat inside {};
        if (::fstatat(::dirfd(listing), entry->d_name, &inside, AT_SYMLINK_NOFOLLOW) == 0 &&
            changedSince(inside, since)) {
            unchanged = false;
            break;
        }
    }
    ::closedir(listing);
    return unchanged;
}

int FileLock::openAbandoned(int folder, const char* name)
{
    const int fd = openToTake(folder, name);
    if (fd < 0)
        return -1;
    const Outcome lock = exclusive(fd);
    const bool left = lock == Outcome::Taken || (lock == Outcome::Unavailable && unchangedForADay(fd));
    // The name must still be that file once taken, or another file would go.
    const bool named = left && sameItem(folder, name, fd);
    if (named)
        return fd;
    ::close(fd);
    errno = left ? ENOENT : EWOULDBLOCK;
    return -1;
}

int FileLock::holdWorkFolder(int folder)
{
    if (!holdNewWorkItem(folder, true)) {
        errno = EWOULDBLOCK;
        return -1;
    }
    int lockFile = -1;
    do
        lockFile = ::openat(folder, kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (lockFile < 0 && errno == EINTR);
    if (lockFile < 0)
        return -1;
    if (!holdNewWorkItem(lockFile, false)) {
        ::close(lockFile);
        errno = EWOULDBLOCK;
        return -1;
    }
    return lockFile;
}

bool FileLock::takeAbandonedFolder(int folder)
{
    const Outcome own = exclusive(folder);
    if (own == Outcome::Held || own == Outcome::Failed)
        return false;
    const int lockFile = openToTake(folder, kLockFileName);
    if (lockFile < 0)
        return errno == ENOENT && (own == Outcome::Taken || unchangedForADay(folder));
    const Outcome file = exclusive(lockFile);
    ::close(lockFile);
    return file == Outcome::Taken || (file == Outcome::Unavailable && unchangedForADay(folder));
}

} // namespace platform
