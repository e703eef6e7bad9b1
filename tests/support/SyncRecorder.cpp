#include "SyncRecorder.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

namespace testsupport {

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

std::mutex& flushedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<FileIdentity>& flushed()
{
    static std::set<FileIdentity> files;
    return files;
}

} // namespace

void SyncRecorder::clear()
{
    std::lock_guard lock(flushedMutex());
    flushed().clear();
}

bool SyncRecorder::wasFlushed(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    std::lock_guard lock(flushedMutex());
    return flushed().count({st.st_dev, st.st_ino}) != 0;
}

} // namespace testsupport

// Linked into the test program, this takes the place of the C library's
// fsync for the program's own code, records the file and makes the call.
extern "C" int fsync(int fd)
{
    const int saved = errno;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        std::lock_guard lock(testsupport::flushedMutex());
        testsupport::flushed().insert({st.st_dev, st.st_ino});
    }
    errno = saved;
    return static_cast<int>(::syscall(SYS_fsync, fd));
}
