#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {
void setError(std::string* error, const std::string& what, int code)
{
    if (error)
        *error = what + ": " + std::strerror(code);
}
} // namespace

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error)
{
    const std::filesystem::path target(path);
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    if (target.parent_path().empty())
        tmpl = "." + target.filename().string() + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        setError(error, "cannot create a temporary file beside " + path, errno);
        return false;
    }
    // Keep the permissions of the file being replaced; a new file gets 0644.
    struct stat st;
    ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);

    const char* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            ::unlink(tmpl.c_str());
            setError(error, "cannot write " + path, code);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        setError(error, "cannot flush " + path, code);
        return false;
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(tmpl.c_str());
        setError(error, "cannot close " + path, code);
        return false;
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(tmpl.c_str());
        setError(error, "cannot replace " + path, code);
        return false;
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string& contents, std::size_t maxSize,
                   std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

} // namespace platform
