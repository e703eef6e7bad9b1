#include "ScratchDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

// Only system calls: it runs in a child forked from a process that may have threads.
bool writeWhole(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

} // namespace

ScratchDisk::ScratchDisk(const std::string& under, std::size_t bytes, Access access)
{
    const std::string mountPoint = under + "/scratch-disk";
    std::filesystem::create_directories(mountPoint);
    // Everything the child uses is made before it is forked.
    const std::string uidMap = "0 " + std::to_string(::geteuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(::getegid()) + " 1";
    const std::string options = "size=" + std::to_string(bytes);
    const unsigned long flags = access == Access::ReadOnly ? MS_RDONLY : 0;
    int ready[2];
    int hold[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for the scratch disk");
    if (::pipe2(hold, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        throw std::runtime_error("no pipe for the scratch disk");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // It keeps only its two ends of the pipes: no other descriptor of the test stays open in it.
        const int low = std::min(ready[1], hold[0]);
        const int high = std::max(ready[1], hold[0]);
        ::close_range(STDERR_FILENO + 1, unsigned(low) - 1, 0);
        ::close_range(unsigned(low) + 1, unsigned(high) - 1, 0);
        ::close_range(unsigned(high) + 1, ~0U, 0);
        int error = 0;
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeWhole("/proc/self/setgroups", "deny") ||
            !writeWhole("/proc/self/uid_map", uidMap) || !writeWhole("/proc/self/gid_map", gidMap) ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", flags, options.c_str()) != 0)
            error = errno;
        if (::write(ready[1], &error, sizeof error) != ssize_t(sizeof error))
            ::_exit(1);
        char byte = 0;
        while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    if (child < 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        m_skipReason = std::string("no scratch disk: no helper process (") + std::strerror(errno) + ")";
        return;
    }
    m_holder = child;
    m_release = hold[1];
    int error = 0;
    ssize_t got = 0;
    do
        got = ::read(ready[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(ready[0]);
    if (got != ssize_t(sizeof error))
        m_skipReason = "no scratch disk: its helper process ended at once";
    else if (error != 0)
        m_skipReason = std::string("no scratch disk: no mount namespace can be made here (") + std::strerror(error) +
                       ")";
    else
        m_path = "/proc/" + std::to_string(child) + "/root" + mountPoint;
}

ScratchDisk::~ScratchDisk()
{
    if (m_release >= 0)
        ::close(m_release);
    if (m_holder > 0)
        while (::waitpid(m_holder, nullptr, 0) < 0 && errno == EINTR) {
        }
}

} // namespace testsupport
