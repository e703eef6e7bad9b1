#include "SimulatedAfcConnection.h"

#include "SimulatedDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace platform::mobiledevice {

namespace {
std::optional<int> openFlags(AfcOpenMode mode)
{
    switch (mode) {
    case AfcOpenMode::ReadOnly: return O_RDONLY;
    case AfcOpenMode::ReadWrite: return O_RDWR | O_CREAT;
    case AfcOpenMode::WriteOnly: return O_WRONLY | O_CREAT | O_TRUNC;
    case AfcOpenMode::ReadWriteCreate: return O_RDWR | O_CREAT | O_TRUNC;
    case AfcOpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND;
    case AfcOpenMode::ReadAppend: return O_RDWR | O_CREAT | O_APPEND;
    }
    return std::nullopt;
}

const char* fileKind(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return "S_IFDIR";
    case S_IFREG: return "S_IFREG";
    case S_IFLNK: return "S_IFLNK";
    case S_IFCHR: return "S_IFCHR";
    case S_IFBLK: return "S_IFBLK";
    case S_IFIFO: return "S_IFIFO";
    default: return "S_IFSOCK";
    }
}

std::string nanoseconds(const statx_timestamp& t)
{
    return std::to_string(static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec);
}

bool isRoot(const std::string& path)
{
    return SimulatedPartition::normalise(path) == "/";
}

// The folder of a device path, normalised ("/" for the root's entries).
std::string folderOf(const std::string& path)
{
    const std::string normal = SimulatedPartition::normalise(path);
    const std::size_t slash = normal.rfind('/');
    return slash == 0 ? "/" : normal.substr(0, slash);
}
} // namespace

SimulatedAfcConnection::Place::~Place()
{
    if (m_owned && m_folder >= 0)
        ::close(m_folder);
}

SimulatedAfcConnection::SimulatedAfcConnection(std::shared_ptr<SimulatedDevice> device, SimulatedPartition partition)
    : m_device(std::move(device)), m_partition(std::move(partition))
{
}

SimulatedAfcConnection::~SimulatedAfcConnection()
{
    std::lock_guard lock(m_mutex);
    closeAllLocked();
}

void SimulatedAfcConnection::drop()
{
    std::lock_guard lock(m_mutex);
    m_dropped = true;
    closeAllLocked();
}

void SimulatedAfcConnection::closeAllLocked()
{
    for (const auto& [handle, file] : m_files)
        ::close(file.fd);
    m_files.clear();
    forgetFolderLocked();
}

void SimulatedAfcConnection::forgetFolderLocked()
{
    if (m_kept.fd >= 0)
        ::close(m_kept.fd);
    m_kept = {};
}

int SimulatedAfcConnection::openFolderLocked(const std::string& folderPath, int flags, bool keep, bool& kept)
{
    kept = flags == O_PATH && m_kept.fd >= 0 && m_kept.path == folderPath &&
           m_partition.leadsTo(folderPath, m_kept.device, m_kept.inode);
    if (kept)
        return m_kept.fd;
    bool linkFree = false;
    const int fd = m_partition.openFolder(folderPath, flags, linkFree);
    struct stat st {};
    kept = keep && linkFree && ::fstat(fd, &st) == 0;
    if (kept) {
        forgetFolderLocked();
        m_kept = {folderPath, fd, st.st_dev, st.st_ino};
    }
    return fd;
}

std::optional<SimulatedAfcConnection::Place> SimulatedAfcConnection::placeLocked(const std::string& path, bool keep)
{
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    const std::string normal = SimulatedPartition::normalise(path);
    const std::size_t slash = normal.rfind('/');
    std::string name = normal.substr(slash + 1);
    if (name == "..")
        return std::nullopt;
    bool kept = false;
    const int fd = openFolderLocked(slash == 0 ? "/" : normal.substr(0, slash), O_PATH, keep, kept);
    if (fd < 0)
        return std::nullopt;
    return Place(fd, std::move(name), !kept);
}

bool SimulatedAfcConnection::usableLocked() const
{
    return !m_dropped && m_device->isPluggedIn();
}

bool SimulatedAfcConnection::deviceInfo(AfcInfo& info)
{
    m_device->faults().request();
    std::lock_guard lock(m_mutex);
    if (!usableLocked())
        return false;
    info.clear();
    m_device->fileSystemInfo(m_partition.root(), info);
    return true;
}

bool SimulatedAfcConnection::fileInfo(const std::string& path, AfcInfo& info)
{
    m_device->faults().request();
    std::lock_guard lock(m_mutex);
    if (!usableLocked())
        return false;
    const auto where = placeLocked(path);
    struct statx st {};
    const int flags = AT_SYMLINK_NOFOLLOW | (where && where->name().empty() ? AT_EMPTY_PATH : 0);
    if (!where || ::statx(where->folder(), where->name().c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    info.clear();
    info["st_ifmt"] = fileKind(st.stx_mode);
    info["st_size"] = std::to_string(st.stx_size);
    info["st_blocks"] = std::to_string(st.stx_blocks);
    info["st_nlink"] = std::to_string(st.stx_nlink);
    info["st_mtime"] = nanoseconds(st.stx_mtime);
    // Only where the host's file system records it.
    if (st.stx_mask & STATX_BTIME)
        info["st_birthtime"] = nanoseconds(st.stx_btime);
    if (S_ISLNK(st.stx_mode)) {
        char target[4096];
        const ssize_t length = ::readlinkat(where->folder(), where->name().c_str(), target, sizeof target);
        if (length > 0 && static_cast<std::size_t>(length) < sizeof target)
            info["LinkTarget"] = std::string(target, static_cast<std::size_t>(length));
    }
    return true;
}

bool SimulatedAfcConnection::readDirectory(const std::string& path, std::vector<std::string>& names)
{
    m_device->faults().request();
    std::lock_guard lock(m_mutex);
    if (!usableLocked())
        return false;
    // Kept afterwards: the entries are asked about next.
    bool kept = false;
    const int fd = openFolderLocked(SimulatedPartition::normalise(path), O_RDONLY, true, kept);
    if (fd < 0)
        return false;
    names.clear();
    alignas(dirent64) char buffer[32 * 1024];
    ssize_t length = 0;
    while ((length = ::getdents64(fd, buffer, sizeof buffer)) > 0)
        for (ssize_t at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            names.emplace_back(entry->d_name);
            at += entry->d_reclen;
        }
    if (!kept)
        ::close(fd);
    return length == 0;
}

bool SimulatedAfcConnection::openFile(const std::string& path, AfcOpenMode mode, AfcFileHandle& handle)
{
    m_device->faults().request();
    std::lock_guard lock(m_mutex);
    const auto flags = openFlags(mode);
    if (!usableLocked() || !flags || isRoot(path))
        return false;
    // A file this open made is a plain file: only one that was there already needs looking at.
    int fd = (*flags & O_CREAT) ? m_partition.open(path, *flags | O_EXCL, 0644) : -1;
    if (fd < 0 && (!(*flags & O_CREAT) || errno == EEXIST)) {
        // Not blocking: a FIFO planted in the folder would hold open() until a
        // peer came, and nothing can interrupt that. A plain file ignores it.
        fd = m_partition.open(path, *flags | O_NONBLOCK | O_NOCTTY, 0644);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            return false;
        }
    }
    if (fd < 0)
        return false;
    handle = m_nextHandle++;
    m_files.emplace(handle, OpenFile{fd, path, 0, (*flags & O_APPEND) != 0});
    return true;
}

template <class Move>
bool SimulatedAfcConnection::transfer(AfcFileHandle handle, std::size_t length, bool writing, std::size_t& done,
                                      Move move)
{
    // The faults the request met serve the whole of it: looking again costs a file-system check per chunk.
    const auto faults = m_device->faults().request();
    done = 0;
    bool goneAway = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_files.find(handle);
        if (!usableLocked() || it == m_files.end())
            return false;
        OpenFile& file = it->second;
        const std::size_t limit = writing ? faults->maxWriteBytes : faults->maxReadBytes;
        const std::size_t wanted = limit ? std::min(length, limit) : length;
        if (SimulatedFaultSettings::hits(writing ? faults->writeError : faults->readError, file.path, file.offset,
                                         wanted) ||
            !move(file.fd, wanted, goneAway))
            return false;
        const off_t end = file.append ? ::lseek(file.fd, 0, SEEK_CUR) : -1;
        file.offset = end < 0 ? file.offset + done : static_cast<std::uint64_t>(end);
    }
    // Outside the lock: unplugging drops this connection too.
    if (goneAway)
        m_device->unplug();
    return !goneAway;
}

bool SimulatedAfcConnection::readFile(AfcFileHandle handle, char* buffer, std::size_t length, std::size_t& done)
{
    return transfer(handle, length, false, done, [&](int fd, std::size_t wanted, bool& goneAway) {
        ssize_t got;
        do
            got = ::read(fd, buffer, wanted);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return false;
        // What was read beyond the bytes allowed never arrives.
        const auto read = static_cast<std::size_t>(got);
        done = static_cast<std::size_t>(m_device->faults().allowTransfer(read));
        goneAway = done < read;
        return true;
    });
}

bool SimulatedAfcConnection::writeFile(AfcFileHandle handle, const char* buffer, std::size_t length, std::size_t& done)
{
    return transfer(handle, length, true, done, [&](int fd, std::size_t wanted, bool& goneAway) {
        const auto allowed = static_cast<std::size_t>(m_device->faults().allowTransfer(wanted));
        while (done < allowed) {
            const ssize_t n = ::write(fd, buffer + done, allowed - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        goneAway = allowed < wanted;
        return true;
    });
}

bool SimulatedAfcConnection::lockFile(AfcFileHandle handle, AfcLockOp op)
{
    m_device->faults().request();
    std::lock_guard lock(m_mutex);
    const auto it = m_files.find(handle);
    if (!usableLocked() || it == m_files.end())
        return false;
    return ::flock(it->second.fd, op == AfcLockOp::Unlock ? LOCK_UN : LOCK_EX | LOCK_NB) == 0;
}

bool SimulatedAfcConnection::closeFile(AfcFileHandle handle)
{
    m_device->faults().request();
    std::lock_guard lock(m_mutex);
    const auto it = m_files.find(handle);
    if (!usableLocked() || it == m_files.end())
        return false;
    const int result = ::close(it->second.fd);
    m_files.erase(it);
    return result == 0;
}

bool SimulatedAfcConnection::makeDirectory(const std::string& path)
{
    m_device->faults().request();
    std::lock_guard lock(m_mutex);
    if (!usableLocked())
        return false;
    const auto where = placeLocked(path);
    if (!where)
        return false;
    if (!where->name().empty() && ::mkdirat(where->folder(), where->name().c_str(), 0755) == 0)
        return true;
    // There already: fine when it is a folder, or a link to one inside the partition.
    const int existing = m_partition.open(path, O_PATH | O_DIRECTORY);
    if (existing < 0)
        return false;
    ::close(existing);
    return true;
}

bool SimulatedAfcConnection::removePath(const std::string& path)
{
    m_device->faults().request();
    std::lock_guard lock(m_mutex);
    if (!usableLocked() || isRoot(path))
        return false;
    const auto where = placeLocked(path);
    struct stat st {};
    if (!where || ::fstatat(where->folder(), where->name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return ::unlinkat(where->folder(), where->name().c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

bool SimulatedAfcConnection::renamePath(const std::string& from, const std::string& to)
{
    m_device->faults().request();
    std::lock_guard lock(m_mutex);
    if (!usableLocked() || isRoot(from) || isRoot(to))
        return false;
    const auto source = placeLocked(from);
    if (!source)
        return false;
    // Within one folder (how a finished copy takes its name) the folder is looked up once.
    const std::string toPath = SimulatedPartition::normalise(to);
    const std::string toName = toPath.substr(toPath.rfind('/') + 1);
    const bool sameFolder = to.find('\0') == std::string::npos && toName != ".." && folderOf(from) == folderOf(to);
    if (sameFolder)
        return ::renameat(source->folder(), source->name().c_str(), source->folder(), toName.c_str()) == 0;
    const auto target = placeLocked(to, false);
    return target &&
           ::renameat(source->folder(), source->name().c_str(), target->folder(), target->name().c_str()) == 0;
}

SimulatedAfcConnection::OpenFile* SimulatedAfcConnection::openFileLocked(AfcFileHandle handle)
{
    const auto it = m_files.find(handle);
    return usableLocked() && it != m_files.end() ? &it->second : nullptr;
}

bool SimulatedAfcConnection::seekFile(AfcFileHandle handle, std::int64_t offset, int whence)
{
    std::lock_guard lock(m_mutex);
    OpenFile* file = openFileLocked(handle);
    if (!file || (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END))
        return false;
    const off_t position = ::lseek(file->fd, static_cast<off_t>(offset), whence);
    if (position < 0)
        return false;
    file->offset = static_cast<std::uint64_t>(position);
    return true;
}

bool SimulatedAfcConnection::tellFile(AfcFileHandle handle, std::uint64_t& position)
{
    std::lock_guard lock(m_mutex);
    const OpenFile* file = openFileLocked(handle);
    if (!file)
        return false;
    const off_t at = ::lseek(file->fd, 0, SEEK_CUR);
    if (at < 0)
        return false;
    position = static_cast<std::uint64_t>(at);
    return true;
}

bool SimulatedAfcConnection::truncateFile(AfcFileHandle handle, std::uint64_t size)
{
    std::lock_guard lock(m_mutex);
    const OpenFile* file = openFileLocked(handle);
    return file && size <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
           ::ftruncate(file->fd, static_cast<off_t>(size)) == 0;
}

bool SimulatedAfcConnection::truncatePath(const std::string& path, std::uint64_t size)
{
    std::lock_guard lock(m_mutex);
    if (!usableLocked() || size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    const int fd = m_partition.open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool done = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return done;
}

bool SimulatedAfcConnection::setModificationTime(const std::string& path, std::uint64_t nanoseconds)
{
    std::lock_guard lock(m_mutex);
    if (!usableLocked() || isRoot(path))
        return false;
    const auto where = placeLocked(path);
    if (!where)
        return false;
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)}};
    return ::utimensat(where->folder(), where->name().c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SimulatedAfcConnection::makeLink(AfcLinkKind kind, const std::string& target, const std::string& linkPath)
{
    m_device->faults().request();
    std::lock_guard lock(m_mutex);
    if (!usableLocked() || target.empty() || isRoot(linkPath))
        return false;
    const auto link = placeLocked(linkPath);
    if (!link)
        return false;
    if (kind == AfcLinkKind::Symbolic)
        return ::symlinkat(target.c_str(), link->folder(), link->name().c_str()) == 0;
    const auto existing = placeLocked(target, false);
    return existing && !existing->name().empty() &&
           ::linkat(existing->folder(), existing->name().c_str(), link->folder(), link->name().c_str(), 0) == 0;
}

} // namespace platform::mobiledevice
