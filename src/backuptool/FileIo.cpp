#include "FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace backupformat {

FileIo::Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileIo::Fd& FileIo::Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool FileIo::Fd::close(std::string& error)
{
    const int fd = m_fd;
    m_fd = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        error = std::string("close: ") + std::strerror(errno);
        return false;
    }
    return true;
}

FileIo::Fd FileIo::openForReading(const std::string& path, std::string& error)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        error = "cannot open " + path + ": " + std::strerror(errno);
    return fd;
}

bool FileIo::listFolder(int folder, std::vector<std::string>& names)
{
    names.clear();
    // A descriptor of its own: the listing closes it and moves its offset.
    const int listed = ::dup(folder);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

FileIo::Fd FileIo::createFile(const std::string& path, bool exclusive, std::string& error)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    Fd fd(::open(path.c_str(), flags, 0644));
    if (!fd.valid())
        error = "cannot create " + path + ": " + std::strerror(errno);
    return fd;
}

bool FileIo::readChunk(int fd, char* buffer, std::size_t capacity, std::size_t& count, std::string& error)
{
    count = 0;
    while (count < capacity) {
        const ssize_t got = ::read(fd, buffer + count, capacity - count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::string("read: ") + std::strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        count += static_cast<std::size_t>(got);
    }
    return true;
}

bool FileIo::writeAll(int fd, const char* data, std::size_t size, std::string& error)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            error = std::string("write: ") + std::strerror(put < 0 ? errno : EIO);
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool FileIo::copyExactly(int input, int output, std::uint64_t size, std::string& error)
{
    std::vector<char> buffer(kChunkSize);
    std::uint64_t copied = 0;
    for (;;) {
        std::size_t count = 0;
        if (!readChunk(input, buffer.data(), buffer.size(), count, error))
            return false;
        if (count == 0)
            break;
        if (!writeAll(output, buffer.data(), count, error))
            return false;
        copied += count;
    }
    if (copied != size) {
        error = "the data holds " + std::to_string(copied) + " bytes instead of " + std::to_string(size);
        return false;
    }
    return true;
}

} // namespace backupformat
