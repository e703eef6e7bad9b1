#include "BackupStaging.h"

#include "Mbdb.h"

#include "platform/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace backupformat {

namespace {

const char* const kMbdb = "Manifest.mbdb";

} // namespace

bool BackupStaging::copyWithout(const std::string& backupFolder, const std::string& stagedFolder,
                                const std::string& entryFileName, std::string& error)
{
    std::string bytes;
    std::vector<MbdbRecord> records;
    if (!platform::readWholeFile(backupFolder + "/" + kMbdb, bytes, kMaxMbdbSize, &error) ||
        !Mbdb::parse(bytes, records, error))
        return false;
    std::erase_if(records, [&](const MbdbRecord& record) { return record.fileName() == entryFileName; });

    if (::mkdir(stagedFolder.c_str(), 0700) != 0) {
        error = "cannot make the folder " + stagedFolder + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator entries(backupFolder, ec), end; !ec && entries != end;
         entries.increment(ec)) {
        const std::string name = entries->path().filename().string();
        // A backup is flat: only its regular files belong to it.
        if (name == entryFileName || name == kMbdb || !entries->is_regular_file(ec) || entries->is_symlink(ec))
            continue;
        const std::string target = stagedFolder + "/" + name;
        if (::link(entries->path().c_str(), target.c_str()) == 0)
            continue;
        if (!std::filesystem::copy_file(entries->path(), target, ec)) {
            error = "cannot copy " + entries->path().string() + " to " + target + ": " + ec.message();
            return false;
        }
    }
    if (ec) {
        error = "cannot read the backup " + backupFolder + ": " + ec.message();
        return false;
    }
    const std::string mbdb = Mbdb::serialize(records);
    return platform::writeFileAtomically(stagedFolder + "/" + kMbdb, mbdb.data(), mbdb.size(), &error);
}

} // namespace backupformat
