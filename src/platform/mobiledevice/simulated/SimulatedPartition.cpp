#include "SimulatedPartition.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <vector>

namespace platform::mobiledevice {

namespace {
constexpr int kMaxLinks = 40;

// Splits on "/" and drops empty and "." components.
template <class Out>
void splitComponents(std::string_view path, Out& out)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            out.emplace_back(part);
        start = end + 1;
    }
}

// The components of a device path; false for one with ".." or a NUL.
bool splitDevicePath(const std::string& devicePath, std::vector<std::string>& parts)
{
    if (devicePath.find('\0') != std::string::npos)
        return false;
    splitComponents(devicePath, parts);
    for (const std::string& part : parts)
        if (part == "..")
            return false;
    return true;
}

std::string relativePath(const std::vector<std::string>& parts)
{
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty())
            path += '/';
        path += part;
    }
    return path.empty() ? "." : path;
}

int openBeneath(int root, const std::string& relative, open_how& how)
{
    for (;;) {
        const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
        // EAGAIN: a rename elsewhere raced with the walk.
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN))
            return int(fd);
    }
}
} // namespace

SimulatedPartition::SimulatedPartition(const std::string& folder)
{
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved))
        return;
    const int fd = ::open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    m_root = resolved;
    m_rootFd = std::shared_ptr<const int>(new int(fd), [](const int* owned) {
        ::close(*owned);
        delete owned;
    });
}

int SimulatedPartition::open(const std::string& devicePath, int flags, mode_t mode) const
{
    std::vector<std::string> parts;
    if (!isValid() || !splitDevicePath(devicePath, parts)) {
        errno = ENOENT;
        return -1;
    }
    open_how how{};
    how.flags = std::uint64_t(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = openBeneath(*m_rootFd, relativePath(parts), how);
    if (fd >= 0 || errno != EXDEV)
        return fd;
    // A link on the way starts at the root or climbs: followed by hand, then the
    // path it comes to is opened with no link allowed on it.
    const auto host = resolveByHand(devicePath);
    if (!host) {
        errno = ENOENT;
        return -1;
    }
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const std::string inside = host->substr(m_root.size());
    return openBeneath(*m_rootFd, inside.empty() ? "." : inside.substr(1), how);
}

int SimulatedPartition::openFolder(const std::string& devicePath, int flags, bool& linkFree) const
{
    linkFree = false;
    std::vector<std::string> parts;
    if (!isValid() || !splitDevicePath(devicePath, parts)) {
        errno = ENOENT;
        return -1;
    }
    open_how how{};
    how.flags = std::uint64_t(flags | O_DIRECTORY | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const int fd = openBeneath(*m_rootFd, relativePath(parts), how);
    if (fd >= 0 || errno != ELOOP) {
        linkFree = fd >= 0;
        return fd;
    }
    return open(devicePath, flags | O_DIRECTORY);
}

bool SimulatedPartition::leadsTo(const std::string& devicePath, dev_t device, ino_t inode) const
{
    std::vector<std::string> parts;
    struct stat st {};
    return isValid() && splitDevicePath(devicePath, parts) &&
           ::fstatat(*m_rootFd, relativePath(parts).c_str(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0 &&
           st.st_dev == device && st.st_ino == inode;
}

std::string SimulatedPartition::normalise(const std::string& devicePath)
{
    std::vector<std::string> parts;
    splitComponents(devicePath, parts);
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

std::optional<std::string> SimulatedPartition::resolveByHand(const std::string& devicePath) const
{
    std::vector<std::string> parts;
    if (!isValid() || !splitDevicePath(devicePath, parts))
        return std::nullopt;
    std::deque<std::string> pending(std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));

    // The host path built so far, and where each component starts in it.
    std::string host = m_root;
    std::vector<std::size_t> starts;
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == "..") {
            // Only link targets get here.
            if (starts.empty())
                return std::nullopt;
            host.resize(starts.back());
            starts.pop_back();
            continue;
        }
        const bool last = pending.empty();
        starts.push_back(host.size());
        host += "/";
        host += part;

        struct stat st {};
        if (::lstat(host.c_str(), &st) != 0) {
            if (last)
                break;
            return std::nullopt;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return std::nullopt;
            std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
            const ssize_t length = ::readlink(host.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size())
                return std::nullopt;
            target.resize(static_cast<std::size_t>(length));
            host.resize(starts.back());
            starts.pop_back();
            if (!target.empty() && target.front() == '/') {
                host = m_root;
                starts.clear();
            }
            std::deque<std::string> targetParts;
            splitComponents(target, targetParts);
            pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
            continue;
        }
        if (!last && !S_ISDIR(st.st_mode))
            return std::nullopt;
    }
    return host;
}

} // namespace platform::mobiledevice
