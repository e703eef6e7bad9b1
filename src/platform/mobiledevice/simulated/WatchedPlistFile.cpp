#include "WatchedPlistFile.h"

#include "platform/AtomicFile.h"

#include <ctime>

namespace platform::mobiledevice {

namespace {
constexpr std::size_t kMaxPlistSize = 64 * 1024 * 1024;

// File times come from a coarse clock: two writes within one tick can leave the
// same times (and, after a rename, even a reused inode number). A file written
// that recently is compared by content as well.
constexpr long long kRacyWindowNs = 100'000'000;

long long nanoseconds(const timespec& t)
{
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool recentlyChanged(const struct stat& st)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now) - nanoseconds(st.st_ctim) < kRacyWindowNs;
}
} // namespace

WatchedPlistFile::WatchedPlistFile(std::string path) : m_path(std::move(path)) {}

bool WatchedPlistFile::sameFile(const struct stat& st) const
{
    return st.st_dev == m_stat.st_dev && st.st_ino == m_stat.st_ino && st.st_size == m_stat.st_size
        && nanoseconds(st.st_mtim) == nanoseconds(m_stat.st_mtim)
        && nanoseconds(st.st_ctim) == nanoseconds(m_stat.st_ctim);
}

bool WatchedPlistFile::refresh()
{
    struct stat st {};
    const bool exists = ::stat(m_path.c_str(), &st) == 0;
    if (m_checked && !exists && !m_exists)
        return false;
    if (m_checked && exists && m_exists && sameFile(st) && !recentlyChanged(st))
        return false;
    const bool first = !m_checked;
    m_checked = true;
    m_exists = exists;
    m_stat = st;
    if (!exists) {
        const bool had = m_root != nullptr || !m_bytes.empty();
        m_bytes.clear();
        m_root.reset();
        return had || first;
    }
    return reread() || first;
}

bool WatchedPlistFile::reread()
{
    std::string bytes;
    if (!readWholeFile(m_path, bytes, kMaxPlistSize))
        bytes.clear();
    if (bytes == m_bytes)
        return false;
    m_bytes = std::move(bytes);
    m_root = parsePlist(m_bytes);
    return true;
}

} // namespace platform::mobiledevice
