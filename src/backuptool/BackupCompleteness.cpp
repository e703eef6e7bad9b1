#include "BackupCompleteness.h"

#include "FileIo.h"
#include "ManifestPlist.h"
#include "Mbdb.h"

#include "platform/AtomicFile.h"
#include "platform/Plist.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace backupformat {

namespace {

// AES blocks: PKCS#7 padding always adds from 1 to 16 bytes.
constexpr std::uint64_t kCipherBlock = 16;

std::uint64_t storedSize(const MbdbRecord& record, bool encrypted)
{
    if (!encrypted || !record.encryptionKey)
        return record.size;
    return (record.size / kCipherBlock + 1) * kCipherBlock;
}

// What is wrong with the data file of `record`; empty when nothing is.
std::string shortfall(int folder, const MbdbRecord& record, bool encrypted)
{
    const std::string name = record.fileName();
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && record.size == 0)
            return {};
        return name + " is missing (" + std::strerror(errno) + ")";
    }
    if (!S_ISREG(info.st_mode))
        return name + " is not a file";
    const std::uint64_t wanted = storedSize(record, encrypted);
    const auto held = static_cast<std::uint64_t>(info.st_size);
    if (held != wanted)
        return name + " holds " + std::to_string(held) + " bytes instead of " + std::to_string(wanted);
    return {};
}

} // namespace

bool BackupCompleteness::check(const std::string& backupFolder, std::string& error)
{
    const std::string incomplete = "the backup in " + backupFolder + " is not complete: ";
    const FileIo::Fd folder(::open(backupFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        error = incomplete + "cannot open it: " + std::strerror(errno);
        return false;
    }
    const platform::PlistPtr manifest = ManifestPlist::read(folder.get());
    if (!manifest) {
        error = incomplete + "Manifest.plist does not read";
        return false;
    }
    // A newer backup's index is not read here; its manifests are all there is to check.
    const bool newer = ManifestPlist::isNewerFormat(folder.get(), manifest.get());
    for (const char* name : {"Status.plist", "Info.plist"}) {
        struct stat info {};
        if (::fstatat(folder.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            continue;
        std::string bytes;
        if (!platform::readWholeFile(folder.get(), name, bytes, ManifestPlist::kMaxSize) ||
            !platform::parsePlist(bytes)) {
            error = incomplete + name + " does not read";
            return false;
        }
    }
    if (newer)
        return true;
    std::string bytes;
    std::vector<MbdbRecord> records;
    std::string problem;
    if (!platform::readWholeFile(folder.get(), "Manifest.mbdb", bytes, kMaxMbdbSize, &problem) ||
        !Mbdb::parse(bytes, records, problem)) {
        error = incomplete + problem;
        return false;
    }
    const bool encrypted = ManifestPlist::isEncrypted(manifest.get());
    std::size_t files = 0;
    std::size_t wanting = 0;
    std::string first;
    for (const MbdbRecord& record : records) {
        if (!record.isRegularFile())
            continue;
        ++files;
        std::string wrong = shortfall(folder.get(), record, encrypted);
        if (wrong.empty())
            continue;
        if (++wanting == 1)
            first = "the data of " + record.domain + "-" + record.path + ", " + wrong;
    }
    if (wanting == 0)
        return true;
    error = incomplete + std::to_string(wanting) + " of its " + std::to_string(files) +
            " files are missing or not whole; first " + first;
    return false;
}

} // namespace backupformat
