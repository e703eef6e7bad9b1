#include "AtomicFile.h"

#include "AtomicFileWriter.h"
#include "FileLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {
void setError(std::string* error, const std::string& what, int code)
{
    if (error)
        *error = what + ": " + std::strerror(code);
}

constexpr char kWorkPrefix[] = ".quenbar-";
constexpr char kWorkSuffix[] = "-partial";
// Hex digits of a work name: random ones now, a digest of the item's name in earlier versions.
constexpr std::size_t kRandomDigits = 16;
constexpr std::size_t kEarlierDigits = 8;

// Folders that act as a file system without unnamed files (tests).
std::mutex g_refusedMutex;
std::vector<std::string> g_refused;
std::atomic<bool> g_anyRefused{false};

std::string canonicalFolder(int folder, const char* path)
{
    const int fd = ::openat(folder, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char target[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(self.c_str(), target, sizeof target - 1);
    ::close(fd);
    return length > 0 ? std::string(target, std::size_t(length)) : std::string();
}

bool refusesUnnamedFiles(int folder, const char* path)
{
    if (!g_anyRefused.load())
        return false;
    const std::string here = canonicalFolder(folder, path);
    std::lock_guard lock(g_refusedMutex);
    return std::any_of(g_refused.begin(), g_refused.end(), [&](const std::string& refused) {
        return here.compare(0, refused.size(), refused) == 0 &&
               (here.size() == refused.size() || here[refused.size()] == '/');
    });
}

// Whether `name` is the work prefix, `digits` hex digits and `ending`.
bool hasWorkNameDigits(const std::string& name, const std::string& ending, std::size_t digits)
{
    const std::size_t prefix = sizeof kWorkPrefix - 1;
    return name.size() == prefix + digits + ending.size() && name.compare(0, prefix, kWorkPrefix) == 0 &&
           name.compare(prefix + digits, ending.size(), ending) == 0 &&
           std::all_of(name.begin() + std::ptrdiff_t(prefix), name.begin() + std::ptrdiff_t(prefix + digits),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Waits for the naming turn of a folder, doubling each wait, before going on
// without it: a writer holds it for a look and a rename, which take
// milliseconds even on a slow network share.
constexpr int kTurnAttempts = 12; // 1 ms, 2 ms, ... 2 s: about 4 s in all

// Opens the folder holding `path` (relative to `folder`) and takes its lock:
// the turn of the writers of this computer that name a file there by looking
// first, so that no two of them find one name free at once. -1 where no turn
// is had: a file system that gives no lock, or a lock held for longer than
// any naming takes (not by a writer of ours).
int takeNamingTurn(int folder, const char* path)
{
    const int fd = ::openat(folder, folderHolding(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    for (int attempt = 0; attempt < kTurnAttempts; ++attempt) {
        const FileLock::Outcome turn = FileLock::exclusive(fd);
        if (turn == FileLock::Outcome::Taken)
            return fd;
        if (turn != FileLock::Outcome::Held)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
    }
    ::close(fd);
    return -1;
}

// Removes the work file `name` of the folder `folder` when it is a regular
// file that no writer holds.
void removeIfAbandoned(int folder, const char* name)
{
    const int fd = FileLock::openAbandoned(folder, name);
    if (fd < 0)
        return;
    ::unlinkat(folder, name, 0);
    ::close(fd);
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

std::string folderHolding(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    return renameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

bool renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename: a hard link fails on an existing name too.
    if (::linkat(fromFolder, from, toFolder, to, 0) == 0) {
        ::unlinkat(fromFolder, from, 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    // Nor links (the FUSE folders of network shares and phones, FAT and exFAT
    // disks), or a folder, which has no second name: the name is taken only
    // while nothing stands there. The writers of this computer look and
    // rename in turn; another program that takes the name between the two is
    // replaced, and the calls follow each other at once, so that this window
    // is as small as such a file system allows.
    const int turn = takeNamingTurn(toFolder, to);
    struct stat st {};
    bool renamed = false;
    if (::fstatat(toFolder, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
        errno = EEXIST;
    else if (errno == ENOENT)
        renamed = ::renameat(fromFolder, from, toFolder, to) == 0;
    const int code = errno;
    if (turn >= 0)
        ::close(turn);
    errno = code;
    return renamed;
}

int openUnnamedFile(int folder, const char* path, int flags, unsigned mode)
{
    if (refusesUnnamedFiles(folder, path)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    int fd = -1;
    do
        fd = ::openat(folder, path, O_TMPFILE | flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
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

std::string randomWorkToken()
{
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        // No entropy yet (early boot): the clock, the process and a counter still tell writers apart.
        static std::atomic<std::uint64_t> counter{0};
        random = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (std::uint64_t(::getpid()) << 40) ^ (++counter * 0x9e3779b97f4a7c15ull);
    }
    char digits[kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
    return digits;
}

std::string newWorkName(const std::string& ending)
{
    return kWorkPrefix + randomWorkToken() + ending;
}

std::string newWorkFileName()
{
    return newWorkName(kWorkSuffix);
}

bool isWorkName(const std::string& name, const std::string& ending)
{
    return hasWorkNameDigits(name, ending, kRandomDigits);
}

bool holdNewWorkItem(int fd, bool folder)
{
    // A lock the file system cannot give does not stop the work (sweeps then wait a day).
    if (FileLock::exclusive(fd) == FileLock::Outcome::Held)
        return false;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) && st.st_nlink > 0;
}

bool isWorkFileName(const std::string& name)
{
    return hasWorkNameDigits(name, kWorkSuffix, kRandomDigits) || hasWorkNameDigits(name, kWorkSuffix, kEarlierDigits);
}

void removeAbandonedWorkFiles(const std::string& folder)
{
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing))
        if (isWorkFileName(entry->d_name))
            removeIfAbandoned(::dirfd(listing), entry->d_name);
    ::closedir(listing);
}

void refuseUnnamedFilesUnder(const std::string& folder)
{
    const std::string canonical = canonicalFolder(AT_FDCWD, folder.c_str());
    std::lock_guard lock(g_refusedMutex);
    g_refused.push_back(canonical.empty() ? folder : canonical);
    g_anyRefused = true;
}

void allowUnnamedFilesUnder(const std::string& folder)
{
    const std::string canonical = canonicalFolder(AT_FDCWD, folder.c_str());
    std::lock_guard lock(g_refusedMutex);
    const auto found = std::find(g_refused.begin(), g_refused.end(), canonical.empty() ? folder : canonical);
    if (found != g_refused.end())
        g_refused.erase(found);
    g_anyRefused = !g_refused.empty();
}

} // namespace platform
