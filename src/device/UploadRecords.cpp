#include "UploadRecords.h"

#include "PathFunctions.h"

#include "platform/AtomicFile.h"
#include "platform/FileLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

constexpr std::size_t kTokenDigits = 16;
// A record holds a place and a device path: anything longer is not one of ours.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
// Fresh names that another instance's sweep took before they were locked.
constexpr int kRecordAttempts = 8;

using Work = UploadRecords::Work;

// A record's name ends in its kind of work.
std::string recordSuffix(Work work)
{
    switch (work) {
    case Work::Replacement: return ".replacement";
    case Work::SetAside: return ".aside";
    case Work::Replaced: return ".replaced";
    case Work::Upload: break;
    }
    return ".upload";
}

// The work name of `destination`'s work `token`.
std::string workPath(Work work, const std::string& destination, const std::string& token)
{
    switch (work) {
    case Work::Replacement: return hiddenWorkPath(destination, token + "-staging");
    case Work::SetAside:
    case Work::Replaced: return hiddenWorkPath(destination, token + "-aside");
    case Work::Upload: break;
    }
    return partialDevicePath(destination, token);
}

bool isRecordName(const std::string& name, Work work)
{
    const std::string suffix = recordSuffix(work);
    return name.size() == kTokenDigits + suffix.size() && name.compare(kTokenDigits, suffix.size(), suffix) == 0 &&
           std::all_of(name.begin(), name.begin() + kTokenDigits,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The device's identifier as a folder name: as it is when it is a plain one
// (what devices send), otherwise a digest of it.
std::string deviceFolderName(const std::string& identifier)
{
    const bool plain = !identifier.empty() && identifier.size() <= 128 && !isDotEntry(identifier) &&
                       std::all_of(identifier.begin(), identifier.end(), [](unsigned char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  c == '-' || c == '_' || c == '.';
                       });
    if (plain)
        return identifier;
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const unsigned char byte : identifier)
        hash = (hash ^ byte) * 1099511628211ull;
    char digits[32];
    std::snprintf(digits, sizeof digits, "device-%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// Whether `name` in `folder` is still the file open as `fd`: a record removed
// (or replaced) while its opener waited for the lock is not that record any more.
bool stillNamed(int folder, const char* name, int fd)
{
    struct stat named;
    struct stat open;
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

std::string recordText(const std::string& place, const std::string& destination)
{
    std::string text = place;
    text += '\0';
    text += destination;
    text += '\0';
    return text;
}

struct Record {
    std::string place;
    std::string destination;
};

// What a record says; nothing when it is not a whole record.
std::optional<Record> readRecord(int fd)
{
    std::string text(kMaxRecordBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    text.resize(got);
    const std::size_t first = text.find('\0');
    if (got > kMaxRecordBytes || first == std::string::npos || first == 0 || text.back() != '\0' ||
        text.find('\0', first + 1) != text.size() - 1)
        return std::nullopt;
    Record record{text.substr(0, first), text.substr(first + 1, text.size() - first - 2)};
    if (record.destination.empty() || record.destination.front() != '/')
        return std::nullopt;
    return record;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + written, text.size() - written, off_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}

// The folder open for *at() calls; -1 when it is not there.
int openFolder(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

// ---- one upload ---------------------------------------------------------------

UploadRecords::Upload::Upload(std::string partialPath, std::string recordPath, int fd)
    : m_partialPath(std::move(partialPath)), m_recordPath(std::move(recordPath)), m_fd(fd)
{
}

UploadRecords::Upload::Upload(Upload&& other) noexcept
    : m_partialPath(std::move(other.m_partialPath)), m_recordPath(std::move(other.m_recordPath)),
      m_fd(std::exchange(other.m_fd, -1))
{
}

UploadRecords::Upload::~Upload()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void UploadRecords::Upload::forget()
{
    // Removed while still held: no sweep ever finds it free.
    if (m_fd >= 0)
        ::unlink(m_recordPath.c_str());
}

void UploadRecords::Upload::markAs(Work work)
{
    // Renamed while held, so that no sweep reads it between the two names;
    // where that fails it keeps saying what it said.
    const std::size_t suffix = m_recordPath.rfind('.');
    if (m_fd < 0 || suffix == std::string::npos)
        return;
    std::string marked = m_recordPath.substr(0, suffix) + recordSuffix(work);
    if (::rename(m_recordPath.c_str(), marked.c_str()) == 0)
        m_recordPath = std::move(marked);
}

// ---- the records --------------------------------------------------------------

UploadRecords::UploadRecords(const std::string& recordsFolder, const std::string& deviceIdentifier, std::string place)
    : m_recordsFolder(recordsFolder), m_folder(recordsFolder + "/" + deviceFolderName(deviceIdentifier)),
      m_place(std::move(place))
{
}

UploadRecords::Upload UploadRecords::begin(const std::string& destination, Work work) const
{
    // The records name the user's files: for the user alone.
    ::mkdir(m_recordsFolder.c_str(), 0700);
    ::mkdir(m_folder.c_str(), 0700);
    const int folder = openFolder(m_folder);
    for (int attempt = 0; folder >= 0 && attempt < kRecordAttempts; ++attempt) {
        const std::string token = platform::randomWorkToken();
        const std::string name = token + recordSuffix(work);
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        // Locked before anything is written: a sweep that opened the empty
        // record first takes it for a broken one and removes it, and the next
        // name is tried. Where the file system gives no lock, the record is
        // used unlocked: sweeps leave it for a day (platform::FileLock).
        const platform::FileLock::Outcome lock = platform::FileLock::exclusive(fd);
        const bool ours = stillNamed(folder, name.c_str(), fd);
        if (lock == platform::FileLock::Outcome::Held || lock == platform::FileLock::Outcome::Failed || !ours) {
            // A record this one could not hold goes with it.
            if (ours)
                ::unlinkat(folder, name.c_str(), 0);
            ::close(fd);
            if (lock == platform::FileLock::Outcome::Failed)
                break;
            continue;
        }
        if (!writeAll(fd, recordText(m_place, destination))) {
            ::unlinkat(folder, name.c_str(), 0);
            ::close(fd);
            break;
        }
        ::close(folder);
        return Upload(workPath(work, destination, token), m_folder + "/" + name, fd);
    }
    if (folder >= 0)
        ::close(folder);
    return Upload(workPath(work, destination, platform::randomWorkToken()), std::string(), -1);
}

void UploadRecords::sweep(const std::string& deviceFolder, const std::function<bool(const std::string&)>& remove) const
{
    sweepRecords(deviceFolder, Work::Upload,
                 [&remove](Work, const std::string& partial, const std::string&) { return remove(partial); });
}

void UploadRecords::sweepReplacements(
    const std::string& deviceFolder,
    const std::function<bool(Work work, const std::string& workPath, const std::string& destination)>& tidy) const
{
    sweepRecords(deviceFolder, Work::Replacement, tidy);
    sweepRecords(deviceFolder, Work::Replaced, tidy);
    sweepRecords(deviceFolder, Work::SetAside, tidy);
}

void UploadRecords::sweepRecords(
    const std::string& deviceFolder, Work work,
    const std::function<bool(Work work, const std::string& workPath, const std::string& destination)>& tidy) const
{
    const int folder = openFolder(m_folder);
    if (folder < 0)
        return;
    DIR* listing = ::fdopendir(::dup(folder));
    if (!listing) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!isRecordName(name, work))
            continue;
        // A record someone holds belongs to an upload under way; whatever
        // else bears such a name is not a record, and is never waited on.
        const int fd = platform::FileLock::openAbandoned(folder, name.c_str());
        if (fd < 0)
            continue;
        // A broken record goes as it is: nothing was written on the device
        // before its record was whole.
        const std::optional<Record> record = readRecord(fd);
        const bool gone = !record || (record->place == m_place && parentFolder(record->destination) == deviceFolder &&
                                      tidy(work, workPath(work, record->destination, name.substr(0, kTokenDigits)),
                                           record->destination));
        if (gone)
            ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(listing);
    ::close(folder);
}
