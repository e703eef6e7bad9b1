#include "BackupExtractor.h"

#include "BackupFolderLock.h"
#include "FileCipher.h"
#include "FileIo.h"
#include "FileKey.h"
#include "Keybag.h"
#include "ManifestPlist.h"
#include "Mbdb.h"

#include "platform/AtomicFile.h"
#include "platform/Plist.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace backupformat {

namespace {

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

// The backup being read: its folder, held open (BackupFolderLock), and the
// path it was opened by, for messages.
struct Folder {
    FileIo::Fd fd;
    std::string path;
};

bool writeRecord(const Folder& backup, const MbdbRecord& record, const std::string& target, const ClassKeys* classKeys,
                 std::string& error)
{
    const std::string dataName = record.fileName();
    FileIo::Fd input(::openat(backup.fd.get(), dataName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.valid() && !(errno == ENOENT && record.size == 0)) {
        error = "the data of " + record.domain + "-" + record.path + " is missing (" + backup.path + "/" + dataName +
                ")";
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

struct OpenedBackup {
    Folder folder;
    std::optional<ClassKeys> classKeys;
    std::vector<MbdbRecord> records;
};

// Opens the backup as it stands, reads the manifest, unlocks an encrypted
// backup's keys and parses its records.
std::optional<OpenedBackup> openBackup(const std::string& backupFolder, const std::optional<std::string>& password,
                                       BackupExtractor::Result& failed)
{
    OpenedBackup opened;
    std::string error;
    opened.folder = {BackupFolderLock::openForReading(backupFolder, error), backupFolder};
    if (!opened.folder.fd.valid()) {
        failed = failure(Status::Failed, "no complete backup: " + error);
        return std::nullopt;
    }
    const platform::PlistPtr manifest = ManifestPlist::read(opened.folder.fd.get());
    if (!manifest) {
        failed = failure(Status::Failed, "no complete backup: cannot read " + backupFolder + "/Manifest.plist");
        return std::nullopt;
    }
    if (ManifestPlist::isNewerFormat(opened.folder.fd.get(), manifest.get())) {
        failed = failure(Status::NewerFormat, "the backup " + backupFolder +
                                                  " is indexed by Manifest.db (iOS 10 and later), a format this tool "
                                                  "does not read");
        return std::nullopt;
    }
    if (ManifestPlist::isEncrypted(manifest.get())) {
        const std::optional<std::string> keybagBytes = ManifestPlist::keybag(manifest.get());
        if (!keybagBytes) {
            failed = failure(Status::Failed, "the backup is encrypted but has no keybag");
            return std::nullopt;
        }
        const std::optional<Keybag> keybag = Keybag::parse(*keybagBytes, error);
        if (!keybag) {
            failed = failure(Status::Failed, "the backup is encrypted but its keybag is unusable: " + error);
            return std::nullopt;
        }
        if (!password) {
            failed = failure(Status::PasswordRefused, "the backup is encrypted and no password was given");
            return std::nullopt;
        }
        opened.classKeys.emplace();
        switch (keybag->unlock(*password, *opened.classKeys)) {
        case Keybag::Unlock::Unlocked: break;
        case Keybag::Unlock::WrongPassword:
            failed = failure(Status::PasswordRefused, "the backup password is wrong");
            return std::nullopt;
        case Keybag::Unlock::Unusable:
            failed = failure(Status::Failed, "the backup's keybag holds no key that the password opens");
            return std::nullopt;
        }
    }
    std::string bytes;
    if (!platform::readWholeFile(opened.folder.fd.get(), "Manifest.mbdb", bytes, kMaxMbdbSize, &error) ||
        !Mbdb::parse(bytes, opened.records, error)) {
        failed = failure(Status::Failed, error);
        return std::nullopt;
    }
    return opened;
}

} // namespace

bool BackupExtractor::isSafeRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string component = path.substr(start,
                                                  slash == std::string::npos ? std::string::npos : slash - start);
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

    Result failed;
    const std::optional<OpenedBackup> opened = openBackup(backupFolder, password, failed);
    if (!opened)
        return failed;
    const std::optional<ClassKeys>& classKeys = opened->classKeys;
    const std::vector<MbdbRecord>& records = opened->records;
    std::string error;

    std::vector<const MbdbRecord*> selected;
    for (const MbdbRecord& record : records) {
        if (record.domain != domain || !(record.path == item || (record.path.size() > item.size() &&
                                                                 record.path.compare(0, item.size(), item) == 0 &&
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
                 writeRecord(opened->folder, *record, itemIsFile ? target : target + relative,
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

BackupExtractor::Result BackupExtractor::extractAll(const std::string& backupFolder, const std::string& outputFolder,
                                                    const std::optional<std::string>& password)
{
    Result failed;
    const std::optional<OpenedBackup> opened = openBackup(backupFolder, password, failed);
    if (!opened)
        return failed;
    const ClassKeys* classKeys = opened->classKeys ? &*opened->classKeys : nullptr;
    std::string error;
    for (const MbdbRecord& record : opened->records) {
        // A record's domain becomes a folder of its own, its path a path inside it.
        if (!isSafeRelativePath(record.domain) || record.domain.find('/') != std::string::npos ||
            !isSafeRelativePath(record.path))
            return failure(Status::Failed, "refusing the record \"" + record.domain + "-" + record.path + "\"");
        const std::string relative = record.domain + "/" + record.path;
        bool ok = true;
        if (record.isDirectory()) {
            ok = makeFolders(outputFolder, relative, error);
        } else if (record.isRegularFile()) {
            ok = makeFolders(outputFolder, relative.substr(0, relative.rfind('/')), error) &&
                 writeRecord(opened->folder, record, outputFolder + "/" + relative, classKeys, error);
        }
        if (!ok)
            return failure(Status::Failed, error);
    }
    return {Status::Extracted, outputFolder};
}

} // namespace backupformat
