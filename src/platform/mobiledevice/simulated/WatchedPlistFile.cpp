#include "WatchedPlistFile.h"

#include "platform/AtomicFile.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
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
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now) - nanoseconds(st.st_ctim) < kRacyWindowNs;
}
} // namespace

WatchedPlistFile::WatchedPlistFile(std::string path) : m_path(std::move(path))
{
    const std::size_t slash = m_path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_path.substr(0, slash);
    m_name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // Watched before the first look, so that no change can fall between the two.
    m_announcements = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                       IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    if (m_announcements >= 0 && ::inotify_add_watch(m_announcements, folder.c_str(), kChanges) < 0) {
        ::close(m_announcements);
        m_announcements = -1;
    }
}

WatchedPlistFile::~WatchedPlistFile()
{
    if (m_announcements >= 0)
        ::close(m_announcements);
}

// Drains what the kernel announced; true when none of it can concern the file.
// A folder that went away or moved, or announcements lost to an overflow, end
// the watching: from then on each refresh looks at the file itself.
bool WatchedPlistFile::nothingAnnounced()
{
    if (m_announcements < 0)
        return false;
    bool quiet = true;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(m_announcements, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                ::close(m_announcements);
                m_announcements = -1;
                return false;
            }
            if (event->len == 0 || std::strcmp(event->name, m_name.c_str()) == 0)
                quiet = false;
        }
    }
    return quiet;
}

bool WatchedPlistFile::sameFile(const struct stat& st) const
{
    return st.st_dev == m_stat.st_dev && st.st_ino == m_stat.st_ino && st.st_size == m_stat.st_size &&
           nanoseconds(st.st_mtim) == nanoseconds(m_stat.st_mtim) &&
           nanoseconds(st.st_ctim) == nanoseconds(m_stat.st_ctim);
}

bool WatchedPlistFile::refresh()
{
    if (m_checked && nothingAnnounced())
        return false;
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
