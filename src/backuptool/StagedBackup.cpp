#include "StagedBackup.h"

#include "BackupFolderLock.h"
#include "BackupStaging.h"
#include "Mbdb.h"

#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace backupformat {

namespace {

// Staging folders are <place>/.staging-<name>-XXXXXX; what the run writes is
// <staging>/<udid>.
const char* const kStagingPrefix = ".staging-";
// Beside the copy while the backup is moved aside and the copy moved in.
const char* const kReplacing = ".replacing";
const char* const kPrevious = ".previous";
// A chain of links longer than this is a loop.
constexpr int kMaxLinks = 8;
// A run writes what the device sends anew, at most the device's data, which
// the last backup measures: this share of it is asked for as a margin.
constexpr std::uint64_t kMarginShare = 16;
// Less room than this left once a run has failed: the disk is full.
constexpr std::uint64_t kFullBelow = std::uint64_t(1) << 20;

bool missing(int folder, const std::string& name)
{
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

FileIo::Fd openFolderAt(int folder, const std::string& name)
{
    return FileIo::Fd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool exchangeUnsupported(int code)
{
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP;
}

std::string failedTo(const std::string& what)
{
    return "cannot " + what + ": " + std::strerror(errno);
}

// The path of the folder `fd`, opened by `path`: the one without links or
// ".." that the kernel gives for the descriptor, where it leads to that very
// folder (one reached through another process's root may have none), else
// `path`, which the kernel resolves to it.
std::string physicalPath(int fd, const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path named = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    struct stat opened {};
    struct stat found {};
    if (ec || !named.is_absolute() || ::fstat(fd, &opened) != 0 || ::stat(named.c_str(), &found) != 0 ||
        opened.st_dev != found.st_dev || opened.st_ino != found.st_ino)
        return path;
    return named.string();
}

std::uint64_t freeRoom(int folder)
{
    struct statvfs disk {};
    if (::fstatvfs(folder, &disk) != 0)
        return UINT64_MAX;
    return std::uint64_t(disk.f_bavail) * disk.f_frsize;
}

// A size as the user reads it, in KB, MB or tenths of a GB, rounded up or
// down: the room needed is rounded up and the room free down, so that the one
// never reads as fitting in the other when it does not.
std::string sizeText(std::uint64_t bytes, bool roundUp)
{
    struct Unit {
        std::uint64_t size;
        const char* name;
    };
    constexpr std::uint64_t kKilobyte = 1024;
    static const Unit units[] = {{kKilobyte, " KB"}, {kKilobyte * kKilobyte, " MB"}};
    for (const Unit& unit : units)
        if (bytes < unit.size * kKilobyte)
            return std::to_string((bytes + (roundUp ? unit.size - 1 : 0)) / unit.size) + unit.name;
    const std::uint64_t tenth = kKilobyte * kKilobyte * kKilobyte / 10;
    const std::uint64_t tenths = (bytes + (roundUp ? tenth - 1 : 0)) / tenth;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

// The room a backup folder takes on its disk: the data files at its top,
// which a copy can share by links, and everything else, which it copies.
struct Footprint {
    std::uint64_t dataFiles = 0;
    std::uint64_t rest = 0;
    // One of the data files, to try a link with.
    std::string someDataFile;
};

void measure(int folder, bool top, Footprint& footprint)
{
    std::vector<std::string> names;
    FileIo::listFolder(folder, names);
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // A file system that counts no blocks (some FUSE ones) still holds the bytes.
        const auto taken = std::max(std::uint64_t(info.st_blocks) * 512, std::uint64_t(info.st_size));
        if (S_ISDIR(info.st_mode)) {
            footprint.rest += taken;
            const FileIo::Fd inside = openFolderAt(folder, name);
            if (inside.valid())
                measure(inside.get(), false, footprint);
        } else if (S_ISREG(info.st_mode) && top && Mbdb::isDataFileName(name)) {
            footprint.dataFiles += taken;
            footprint.someDataFile = name;
        } else if (S_ISREG(info.st_mode)) {
            footprint.rest += taken;
        }
    }
}

} // namespace

StagedBackup::StagedBackup(std::string backupRoot, std::string deviceIdentifier)
    : m_backupRoot(std::move(backupRoot)), m_deviceIdentifier(std::move(deviceIdentifier))
{
}

StagedBackup::~StagedBackup()
{
    if (!m_keepStaging)
        removeStaging();
}

void StagedBackup::removeStaging()
{
    if (m_staging.empty())
        return;
    // The lock file is let go first (platform::FileLock); the folder's own lock holds.
    m_stagingLock = FileIo::Fd();
    std::error_code ignored;
    std::filesystem::remove_all(m_staging, ignored);
    m_staging.clear();
}

bool StagedBackup::locate(std::string& error)
{
    // Each link's target is taken from the folder the link stands in, as the
    // kernel takes it: appended to that folder's path, never folded into it,
    // since a ".." after a folder reached through a link leads out of the
    // folder the link leads to, not out of the link's own.
    std::filesystem::path folder = std::filesystem::path(m_backupRoot) / m_deviceIdentifier;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(folder, ec);
        if (ec || links == kMaxLinks) {
            error = "cannot follow the link " + folder.string() + (ec ? ": " + ec.message() : "");
            return false;
        }
        folder = folder.parent_path() / target;
    }
    m_name = folder.filename().string();
    if (m_name.empty() || m_name == "." || m_name == "..") {
        error = "the backup folder of " + m_deviceIdentifier + " leads to " + folder.string() + ", not a folder";
        return false;
    }
    const std::string place = folder.has_parent_path() ? folder.parent_path().string() : ".";
    m_placeFolder = FileIo::Fd(::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_placeFolder.valid()) {
        error = failedTo("open the backups folder " + place);
        return false;
    }
    // From here on the folder the links lead to, whatever they do meanwhile.
    m_place = physicalPath(m_placeFolder.get(), place);
    return true;
}

bool StagedBackup::hasRoom(Use use, int backup, std::string& error)
{
    Footprint footprint;
    measure(backup, true, footprint);
    // Where no links can be made the copy takes the data files' room too.
    // The link is tried in the staging folder, which takes it along if the run is killed.
    bool links = false;
    if (!footprint.someDataFile.empty()) {
        const char* const probe = "link-probe";
        links = ::linkat(backup, footprint.someDataFile.c_str(), m_stagingFolder.get(), probe, 0) == 0;
        if (links)
            ::unlinkat(m_stagingFolder.get(), probe, 0);
    }
    const std::uint64_t needed = footprint.rest + (links ? 0 : footprint.dataFiles) +
                                 (use == Use::Run ? footprint.dataFiles / kMarginShare : 0);
    const std::uint64_t free = freeRoom(m_placeFolder.get());
    if (needed <= free)
        return true;
    m_noRoom = "The backup needs " + sizeText(needed, true) + " on " + diskName() + ", which has " +
               sizeText(free, false) + " free.";
    error = *m_noRoom;
    return false;
}

std::string StagedBackup::diskName() const
{
    // Up from the backups folder for as long as the disk stays the same.
    std::filesystem::path mountPoint(m_place);
    struct stat here {};
    if (::fstat(m_placeFolder.get(), &here) == 0) {
        while (mountPoint.has_relative_path()) {
            struct stat above {};
            const std::filesystem::path up = mountPoint.parent_path();
            if (::stat(up.c_str(), &above) != 0 || above.st_dev != here.st_dev)
                break;
            mountPoint = up;
        }
    }
    return "the disk mounted at " + mountPoint.string();
}

std::optional<std::string> StagedBackup::diskFull() const
{
    if (m_noRoom)
        return m_noRoom;
    if (!m_placeFolder.valid() || freeRoom(m_placeFolder.get()) >= kFullBelow)
        return std::nullopt;
    return "The backup filled " + diskName() + " before it was complete.";
}

bool StagedBackup::begin(std::string& error, Use use)
{
    if (m_deviceIdentifier == kReplacing || m_deviceIdentifier == kPrevious ||
        m_deviceIdentifier == platform::FileLock::kLockFileName) {
        error = "no device can be named " + m_deviceIdentifier;
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_backupRoot, ec);
    if (!locate(error))
        return false;
    clearLeftovers();

    std::string staging = m_place + "/" + kStagingPrefix + m_name + "-XXXXXX";
    if (!::mkdtemp(staging.data())) {
        error = failedTo("make a folder in " + m_place);
        return false;
    }
    m_staging = staging;
    m_stagingFolder = FileIo::Fd(::open(m_staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (m_stagingFolder.valid())
        m_stagingLock = FileIo::Fd(platform::FileLock::holdWorkFolder(m_stagingFolder.get()));
    if (!m_stagingLock.valid()) {
        error = failedTo("hold the folder " + m_staging);
        return false;
    }
    const FileIo::Fd backup = BackupFolderLock::openForReading(m_place + "/" + m_name, error);
    // No backup yet: the run starts from an empty folder, and nothing is at stake.
    if (!backup.valid() && errno != ENOENT)
        return false;
    if (backup.valid() && !hasRoom(use, backup.get(), error))
        return false;
    if (::mkdirat(m_stagingFolder.get(), m_deviceIdentifier.c_str(), 0755) != 0) {
        error = failedTo("make the folder " + m_staging + "/" + m_deviceIdentifier);
        return false;
    }
    const FileIo::Fd copy = openFolderAt(m_stagingFolder.get(), m_deviceIdentifier);
    if (!copy.valid()) {
        error = failedTo("open the folder " + m_staging + "/" + m_deviceIdentifier);
        return false;
    }
    return !backup.valid() || BackupStaging::copyFolder(backup.get(), copy.get(), error);
}

bool StagedBackup::commit(std::string& error)
{
    const int staging = m_stagingFolder.get();
    const int place = m_placeFolder.get();
    if (::syncfs(staging) != 0) {
        error = failedTo("flush the backup in " + m_staging);
        return false;
    }
    const char* copy = m_deviceIdentifier.c_str();
    const char* name = m_name.c_str();
    // What now holds the backup replaced, in the staging folder; none for a first backup.
    std::string replaced;
    bool swapped = false;
    // A backup that comes or goes between two tries is met by the other kind.
    for (int tries = 0; tries < 3 && !swapped; ++tries) {
        if (::renameat2(staging, copy, place, name, RENAME_EXCHANGE) == 0) {
            replaced = m_deviceIdentifier;
            swapped = true;
        } else if (errno == ENOENT && ::renameat2(staging, copy, place, name, RENAME_NOREPLACE) == 0) {
            swapped = true;
        } else if (exchangeUnsupported(errno)) {
            if (!moveAsideThenIn(replaced, error))
                return false;
            swapped = true;
        } else if (errno != ENOENT && errno != EEXIST) {
            break;
        }
    }
    if (!swapped) {
        error = failedTo("put the new backup " + m_staging + "/" + m_deviceIdentifier + " in place of " + m_place +
                         "/" + m_name);
        return false;
    }
    ::fsync(place);
    ::fsync(staging);

    if (replaced.empty())
        return true;
    // Removed now unless a reader still holds it; then the next run removes it.
    m_replacedFolder = openFolderAt(staging, replaced);
    m_keepStaging = m_replacedFolder.valid() && !BackupFolderLock::takeForRemoval(m_replacedFolder.get());
    return true;
}

bool StagedBackup::moveAsideThenIn(std::string& replaced, std::string& error)
{
    const int staging = m_stagingFolder.get();
    const int place = m_placeFolder.get();
    // On disk before the first move: a crash between the moves leaves the
    // mark, and the next run puts the new backup in place.
    const FileIo::Fd mark(::openat(staging, kReplacing, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!mark.valid() || ::fsync(mark.get()) != 0 || ::fsync(staging) != 0) {
        error = failedTo("mark the folder " + m_staging);
        return false;
    }
    const bool movedAside = ::renameat(place, m_name.c_str(), staging, kPrevious) == 0;
    if (!movedAside && errno != ENOENT) {
        error = failedTo("move the backup " + m_place + "/" + m_name + " aside");
        ::unlinkat(staging, kReplacing, 0);
        return false;
    }
    if (::renameat(staging, m_deviceIdentifier.c_str(), place, m_name.c_str()) != 0) {
        error = failedTo("put the new backup in place of " + m_place + "/" + m_name);
        if (movedAside)
            ::renameat(staging, kPrevious, place, m_name.c_str());
        ::unlinkat(staging, kReplacing, 0);
        return false;
    }
    replaced = movedAside ? kPrevious : "";
    return true;
}

void StagedBackup::clearLeftovers()
{
    const int place = m_placeFolder.get();
    // This device's alone: the name, then the six characters mkdtemp adds.
    const std::string prefix = kStagingPrefix + m_name + "-";
    std::vector<std::string> names;
    FileIo::listFolder(place, names);
    for (const std::string& name : names) {
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const FileIo::Fd leftover = openFolderAt(place, name);
        // Held: a run under way.
        if (!leftover.valid() || !platform::FileLock::takeAbandonedFolder(leftover.get()))
            continue;
        // A crash between moving the backup aside and the new one in: the
        // new one is complete and goes in place; it stays here if it cannot.
        if (!missing(leftover.get(), kReplacing) && missing(place, m_name)) {
            if (::renameat(leftover.get(), m_deviceIdentifier.c_str(), place, m_name.c_str()) != 0)
                continue;
            ::fsync(place);
        }
        // A backup replaced that a reader still holds stays for a later run.
        std::vector<std::string> inside;
        FileIo::listFolder(leftover.get(), inside);
        std::vector<FileIo::Fd> held;
        bool read = false;
        for (const std::string& entry : inside) {
            FileIo::Fd folder = openFolderAt(leftover.get(), entry);
            if (folder.valid() && !BackupFolderLock::takeForRemoval(folder.get(), leftover.get()))
                read = true;
            held.push_back(std::move(folder));
        }
        std::error_code ignored;
        if (!read)
            std::filesystem::remove_all(m_place + "/" + name, ignored);
    }
}

} // namespace backupformat
