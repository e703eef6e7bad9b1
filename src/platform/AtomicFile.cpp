#include "AtomicFile.h"

#include "AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
void setError(std::string* error, const std::string& what, int code)
{
    if (error)
        *error = what + ": " + std::strerror(code);
}
} // namespace

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* error,
                         bool syncToDisk)
{
    AtomicFileWriter writer(path);
    if (writer.open() && writer.write(data, size) && writer.commit(syncToDisk))
        return true;
    if (error)
        *error = writer.error();
    return false;
}

bool readWholeFile(const std::string& path, std::string& contents, std::size_t maxSize, std::string* error)
{
    return readWholeFile(AT_FDCWD, path, contents, maxSize, error);
}

bool readWholeFile(int folder, const std::string& path, std::string& contents, std::size_t maxSize, std::string* error)
{
    // Non-blocking, so that opening a FIFO or a device cannot wait for a
    // writer; what was opened is then checked to be a regular file.
    const int fd = ::openat(folder, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, "cannot open " + path, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = path + " is not a regular file";
        return false;
    }
    if (static_cast<std::size_t>(st.st_size) > maxSize) {
        ::close(fd);
        if (error)
            *error = path + " is too large";
        return false;
    }
    contents.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::read(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            setError(error, "cannot read " + path, code);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

bool moveFileAtomically(const std::string& from, const std::string& to, std::string* error)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV) {
        setError(error, "cannot move " + from, errno);
        return false;
    }
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, "cannot open " + from, errno);
        return false;
    }
    AtomicFileWriter writer(to);
    bool ok = writer.open();
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, "cannot read " + from, errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        ok = writer.write(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok || !writer.commit(true)) {
        if (error)
            *error = writer.error();
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

bool linkUnnamedFile(int fd, int folder, const char* name)
{
    if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0)
        return true;
    // Kernels that keep the empty path to privileged callers take the file's /proc name.
    if (errno != ENOENT && errno != EPERM)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0;
}

} // namespace platform
