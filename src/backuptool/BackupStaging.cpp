/*
 * Builds a second backup folder from an existing one, sharing data files by hard link where that
 * works and copying other regular files. copyWithout holds the source through BackupFolderLock,
 * reads its record index, copies the tree through copyFolder, then takes one entry out of the copy
 * and rewrites the index there. The source is read through directory descriptors, so a new backup
 * taking its path meanwhile is not mixed in. On failure the functions return false with the error
 * set, and what was already made in the target stays there.
 */
#include "BackupStaging.h"

#include "BackupFolderLock.h"
#include "FileIo.h"
#include "Mbdb.h"

#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace backupformat {

namespace {

const char* const kMbdb = "Manifest.mbdb";

bool copyFile(int source, int target, const std::string& name, std::string& error)
{
    // Not waiting on a pipe that took the file's place since it was listed.
    FileIo::Fd input(::openat(source, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!input.valid() || ::fstat(input.get(), &info) != 0) {
        error = "cannot read " + name + " of the backup: " + std::strerror(errno);
        return false;
    }
    // The name may have changed hands since it was listed. What is no regular file now is left
    // out, which counts as success.
    if (!S_ISREG(info.st_mode))
        return true;
    // O_EXCL turns an existing name into an error instead of writing into it: a name linked into
    // the copy shares its bytes with the source backup.
    FileIo::Fd output(
        ::openat(target, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777));
    if (!output.valid()) {
        error = "cannot make " + name + " in the copy of the backup: " + std::strerror(errno);
        return false;
    }
    std::string problem;
    if (!FileIo::copyExactly(input.get(), output.get(), static_cast<std::uint64_t>(info.st_size), problem)) {
        error = "cannot copy " + name + " of the backup: " + problem;
        return false;
    }
    // The times as they were, where the file system keeps them.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(output.get(), times);
    // Closing comes after the times are set and is checked, because some file systems report a
    // failed write only here.
    if (!output.close(problem)) {
        error = "cannot copy " + name + " of the backup: " + problem;
        return false;
    }
    return true;
}

} // namespace

bool BackupStaging::copyFolder(int source, int target, std::string& error)
{
    // Links are allowed at the top level only. The recursive call passes false, so a file inside a
    // subfolder gets bytes of its own whatever its name.
    return copyEntries(source, target, true, error);
}

bool BackupStaging::copyEntries(int source, int target, bool linkDataFiles, std::string& error)
{
    std::vector<std::string> names;
    if (!FileIo::listFolder(source, names)) {
        error = std::string("cannot list the backup folder: ") + std::strerror(errno);
        return false;
    }
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(source, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // A name that vanished between the listing and this look is passed over, not an error.
            if (errno == ENOENT)
                continue;
            error = "cannot look at " + name + " of the backup: " + std::strerror(errno);
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            // The owner's bits are added so that this process can fill the folder: a source folder
            // of mode 0555 is asked for as 0755.
            if (::mkdirat(target, name.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) {
                error = "cannot make the folder " + name + " in the copy of the backup: " + std::strerror(errno);
                return false;
            }
            const FileIo::Fd from(::openat(source, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const FileIo::Fd to(::openat(target, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!from.valid() || !to.valid()) {
                error = "cannot open the folder " + name + " of the backup: " + std::strerror(errno);
                return false;
            }
            if (!copyEntries(from.get(), to.get(), false, error))
                return false;
        } else if (S_ISREG(info.st_mode)) {
            // A link that fails for whatever reason, such as a target on another file system,
            // falls through to the copy, which then reports any lasting problem.
            if (linkDataFiles && Mbdb::isDataFileName(name) &&
                ::linkat(source, name.c_str(), target, name.c_str(), 0) == 0)
                continue;
            if (!copyFile(source, target, name, error))
                return false;
        }
    }
    return true;
}

bool BackupStaging::copyWithout(const std::string& backupFolder, const std::string& stagedFolder,
                                const std::string& entryFileName, std::string& error)
{
    const FileIo::Fd source = BackupFolderLock::openForReading(backupFolder, error);
    if (!source.valid())
        return false;
    std::string bytes;
    std::vector<MbdbRecord> records;
    // The index is read before anything is made, so a damaged one leaves no staged folder behind.
    if (!platform::readWholeFile(source.get(), kMbdb, bytes, kMaxMbdbSize, &error) ||
        !Mbdb::parse(bytes, records, error))
        return false;
    // Records are matched by the data file name derived from them. If none matches, the copy
    // simply keeps every record.
    std::erase_if(records, [&](const MbdbRecord& record) { return record.fileName() == entryFileName; });

    // mkdir refuses an existing folder, which gives copyFolder the empty target it needs.
    if (::mkdir(stagedFolder.c_str(), 0700) != 0) {
        error = "cannot make the folder " + stagedFolder + ": " + std::strerror(errno);
        return false;
    }
    const FileIo::Fd target(::open(stagedFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.valid()) {
        error = "cannot open the folder " + stagedFolder + ": " + std::strerror(errno);
        return false;
    }
    if (!copyFolder(source.get(), target.get(), error))
        return false;
    // This removes the copy's name only; a linked data file lives on in the source. An entry
    // without a data file gives ENOENT, which is fine.
    if (::unlinkat(target.get(), entryFileName.c_str(), 0) != 0 && errno != ENOENT) {
        error = "cannot leave " + entryFileName + " out of " + stagedFolder + ": " + std::strerror(errno);
        return false;
    }
    // Written after the copying, since it replaces the full index that copyFolder brought along.
    const std::string mbdb = Mbdb::serialize(records);
    return platform::writeFileAtomically(stagedFolder + "/" + kMbdb, mbdb.data(), mbdb.size(), &error);
}

} // namespace backupformat
