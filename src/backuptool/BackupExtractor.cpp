#include "BackupExtractor.h"

#include "FileCipher.h"
#include "FileIo.h"
#include "FileKey.h"
#include "Keybag.h"
#include "ManifestPlist.h"
#include "Mbdb.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace backupformat {

namespace {

constexpr std::size_t kMaxMbdbSize = std::size_t(1) << 30;

using Status = BackupExtractor::Status;

BackupExtractor::Result failure(Status status, std::string message)
{
    return {status, std::move(message)};
}

// Makes every missing folder of `relative` under `base`, refusing anything on
// the way that is not a real folder.
bool makeFolders(const std::string& base, const std::string& relative, std::string& error)
{
    std::string path = base;
    std::size_t start = 0;
    while (start < relative.size()) {
        const std::size_t slash = relative.find('/', start);
        const std::size_t end = slash == std::string::npos ? relative.size() : slash;
        path += "/" + relative.substr(start, end - start);
        start = end + 1;
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + path + ": " + std::strerror(errno);
            return false;
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            error = path + " is in the way of a folder";
            return false;
        }
    }
    return true;
}

bool writeRecord(const std::string& backupFolder, const MbdbRecord& record, const std::string& target,
                 const ClassKeys* classKeys, std::string& error)
{
    const std::string dataPath = backupFolder + "/" + record.fileName();
    FileIo::Fd input(::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.valid() && !(errno == ENOENT && record.size == 0)) {
        error = "the data of " + record.domain + "-" + record.path + " is missing (" + dataPath + ")";
        return false;
    }
    FileIo::Fd output = FileIo::createFile(target, true, error);
    if (!output.valid())
        return false;
    bool ok = true;
    if (input.valid()) {
        if (classKeys && record.encryptionKey) {
            const std::optional<std::string> fileKey = FileKey::unwrap(*record.encryptionKey, *classKeys, error);
            ok = fileKey && FileCipher::decrypt(input.get(), output.get(), *fileKey, record.size, error);
        } else {
            ok = FileIo::copyExactly(input.get(), output.get(), record.size, error);
        }
    }
    if (!ok || !output.close(error)) {
        error = record.domain + "-" + record.path + ": " + error;
        return false;
    }
    return true;
}

} // namespace

bool BackupExtractor::isSafeRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string component = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

BackupExtractor::Result BackupExtractor::extract(const std::string& backupFolder, const std::string& domain,
                                                 const std::string& itemPath, const std::string& outputFolder,
                                                 const std::optional<std::string>& password)
{
    std::string item = itemPath;
    while (item.size() > 1 && item.back() == '/')
        item.pop_back();
    if (!isSafeRelativePath(item))
        return failure(Status::Failed, "refusing the item path \"" + itemPath + "\"");

    const std::string manifestPath = backupFolder + "/Manifest.plist";
    const platform::PlistPtr manifest = SRVD::readPropertyListFromFile(manifestPath.c_str(), nullptr);
    if (!manifest)
        return failure(Status::Failed, "no complete backup: cannot read " + manifestPath);

    std::optional<ClassKeys> classKeys;
    if (ManifestPlist::isEncrypted(manifest.get())) {
        std::string error;
        const std::optional<std::string> keybagBytes = ManifestPlist::keybag(manifest.get());
        if (!keybagBytes)
            return failure(Status::Failed, "the backup is encrypted but has no keybag");
        const std::optional<Keybag> keybag = Keybag::parse(*keybagBytes, error);
        if (!keybag)
            return failure(Status::Failed, "the backup is encrypted but its keybag is unusable: " + error);
        if (!password)
            return failure(Status::PasswordRefused, "the backup is encrypted and no password was given");
        classKeys.emplace();
        switch (keybag->unlock(*password, *classKeys)) {
        case Keybag::Unlock::Unlocked:
            break;
        case Keybag::Unlock::WrongPassword:
            return failure(Status::PasswordRefused, "the backup password is wrong");
        case Keybag::Unlock::Unusable:
            return failure(Status::Failed, "the backup's keybag holds no key that the password opens");
        }
    }

    std::string bytes, error;
    std::vector<MbdbRecord> records;
    if (!platform::readWholeFile(backupFolder + "/Manifest.mbdb", bytes, kMaxMbdbSize, &error) ||
        !Mbdb::parse(bytes, records, error))
        return failure(Status::Failed, error);

    std::vector<const MbdbRecord*> selected;
    for (const MbdbRecord& record : records) {
        if (record.domain != domain ||
            !(record.path == item || (record.path.size() > item.size() && record.path.compare(0, item.size(), item) == 0 &&
                                      record.path[item.size()] == '/')))
            continue;
        if (!isSafeRelativePath(record.path))
            return failure(Status::Failed, "refusing the record path \"" + record.path + "\" of " + domain);
        selected.push_back(&record);
    }
    if (selected.empty())
        return failure(Status::NotFound, "no " + item + " in " + domain + " of the backup " + backupFolder);

    const std::string name = item.substr(item.rfind('/') + 1);
    const std::string target = outputFolder + "/" + name;
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0)
        return failure(Status::Failed, target + " already exists");

    const bool itemIsFile = selected.size() == 1 && selected.front()->path == item && selected.front()->isRegularFile();
    bool ok = itemIsFile || makeFolders(outputFolder, name, error);
    for (const MbdbRecord* record : selected) {
        if (!ok)
            break;
        const std::string relative = record->path.substr(item.size());
        if (record->isDirectory()) {
            ok = relative.empty() || makeFolders(target, relative.substr(1), error);
        } else if (record->isRegularFile()) {
            const std::string parent = relative.substr(0, relative.rfind('/'));
            ok = (parent.empty() || makeFolders(target, parent.substr(1), error)) &&
                writeRecord(backupFolder, *record, itemIsFile ? target : target + relative,
                            classKeys ? &*classKeys : nullptr, error);
        }
    }
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove_all(target, ignored);
        return failure(Status::Failed, error);
    }
    return {Status::Extracted, target};
}

} // namespace backupformat
