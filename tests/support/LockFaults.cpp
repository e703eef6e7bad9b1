#include "LockFaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

namespace testsupport {

namespace {

std::atomic<LockFaults::Kind> g_kind{LockFaults::Kind::None};

bool openForWriting(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags == -1 || (flags & O_ACCMODE) != O_RDONLY;
}

} // namespace

LockFaults::LockFaults(Kind kind) : m_previous(g_kind.exchange(kind)) {}

LockFaults::~LockFaults()
{
    g_kind = m_previous;
}

const char* LockFaults::name(Kind kind)
{
    switch (kind) {
    case Kind::NoLocks: return "no-locks";
    case Kind::ExclusiveNeedsWriting: return "exclusive-needs-writing";
    case Kind::None: break;
    }
    return "none";
}

std::vector<LockFaults::Kind> LockFaults::failing()
{
    return {Kind::NoLocks, Kind::ExclusiveNeedsWriting};
}

LockFaults::Kind LockFaults::fromEnvironment()
{
    const char* value = std::getenv(kEnvironment);
    for (const Kind kind : failing())
        if (value && std::strcmp(value, name(kind)) == 0)
            return kind;
    return Kind::None;
}

bool LockFaults::dateBack(const std::string& path)
{
    std::vector<std::string> items{path};
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error)))
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            items.push_back(entry.path().string());
    const timespec twoDaysAgo{std::time(nullptr) - 2 * 24 * 60 * 60, 0};
    const timespec times[2] = {twoDaysAgo, twoDaysAgo};
    bool dated = !error;
    for (const std::string& item : items)
        dated = ::utimensat(AT_FDCWD, item.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 && dated;
    return dated;
}

} // namespace testsupport

// Linked into the program, this takes the place of the C library's flock for
// the program's own code.
extern "C" int flock(int fd, int operation)
{
    using Kind = testsupport::LockFaults::Kind;
    switch (testsupport::g_kind.load()) {
    case Kind::NoLocks: errno = ENOLCK; return -1;
    case Kind::ExclusiveNeedsWriting:
        if ((operation & LOCK_EX) != 0 && !testsupport::openForWriting(fd)) {
            errno = EBADF;
            return -1;
        }
        break;
    case Kind::None: break;
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}
