/*
 * Writes a backup folder from files on this machine: one data file for each regular file, plain or
 * encrypted, and then the manifests that describe them. begin comes first, as it prepares the
 * folder and the keys; addDirectory and addFile then collect the records in m_records, and finish
 * writes them out. Manifest.plist is removed at the start and written last, so a run that stops in
 * between leaves a folder without one. Data files of an earlier backup are cleared only after
 * that.
 */
#include "BackupWriter.h"

#include "FileCipher.h"
#include "FileIo.h"
#include "FileKey.h"

#include "SRVDToolKit/SHA1.h"
#include "platform/AtomicFile.h"
#include "platform/Plist.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

namespace backupformat {

namespace {

// Property-list dates count from 2001-01-01.
constexpr std::int64_t kSecondsFrom1970To2001 = 978307200;
// The user and group put into the records, whoever owns the source file on this machine.
constexpr std::uint32_t kMobileUser = 501;

// Seconds since 2001 are the 1970 count less the offset: a clock reading 978307260 gives 60.
plist_t nowDate()
{
    return plist_new_date(static_cast<std::int32_t>(std::time(nullptr) - kSecondsFrom1970To2001), 0);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Sixteen bytes of a fresh random key, printed as 32 hex digits without dashes. The buffer has one
// character more than the digits, 33 in all, and pop_back drops it again.
std::string randomUuidText()
{
    const std::string bytes = FileCipher::newKey().substr(0, 16);
    std::string text(2 * bytes.size() + 1, '\0');
    SRVD::SHA1::hexPrinter(text.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    text.pop_back();
    return text;
}

} // namespace

// Nothing touches the disk until begin. No password means an unencrypted backup, while one that is
// present but empty still counts as a password.
BackupWriter::BackupWriter(std::string backupFolder, std::string deviceIdentifier, std::optional<std::string> password,
                           std::map<std::string, std::string> deviceValues)
    : m_folder(std::move(backupFolder)), m_deviceIdentifier(std::move(deviceIdentifier)),
      m_password(std::move(password)), m_deviceValues(std::move(deviceValues))
{
}

bool BackupWriter::begin(std::string& error)
{
    std::error_code ec;
    // An existing folder is accepted and taken over; the data files in it stay until finish sorts
    // them out.
    std::filesystem::create_directories(m_folder, ec);
    if (ec || !std::filesystem::is_directory(m_folder, ec)) {
        error = "cannot make the backup folder " + m_folder;
        return false;
    }
    const std::string manifest = m_folder + "/Manifest.plist";
    // The old manifest must go before any data file is replaced, or it would describe a mixture of
    // two backups. A first backup has none, hence ENOENT is accepted.
    if (::unlink(manifest.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove the earlier " + manifest + ": " + std::strerror(errno);
        return false;
    }
    if (m_password) {
        // Fills m_classKeys along with the keybag. From here on the presence of m_keybag, not of
        // the password, decides whether files are encrypted.
        m_keybag = Keybag::create(*m_password, kKeybagIterations, m_classKeys);
        if (!m_keybag) {
            error = "cannot make the backup's keys";
            return false;
        }
    }
    return true;
}

// Fills what files and folders have in common and leaves the mode, size and protection class to
// the caller. Inode numbers are counted up here, not taken from the source, where files on
// different disks can share one.
MbdbRecord BackupWriter::newRecord(const std::string& domain, const std::string& path, const struct stat& info)
{
    MbdbRecord record;
    record.domain = domain;
    record.path = path;
    record.inode = m_nextInode++;
    record.userId = kMobileUser;
    record.groupId = kMobileUser;
    record.modificationTime = static_cast<std::uint32_t>(info.st_mtime);
    record.accessTime = static_cast<std::uint32_t>(info.st_atime);
    record.creationTime = static_cast<std::uint32_t>(info.st_ctime);
    return record;
}

// A folder exists only as a record, with no data file. The permission bits of `info` are kept and
// its type bits replaced by the format's own.
void BackupWriter::addDirectory(const std::string& domain, const std::string& path, const struct stat& info)
{
    MbdbRecord record = newRecord(domain, path, info);
    record.mode = static_cast<std::uint16_t>(MbdbRecord::kDirectory | (info.st_mode & 07777));
    m_records.push_back(std::move(record));
}

// The record joins m_records only after its data file is written and closed, so a failed file is
// never listed. Whatever part of it was written stays in the folder until a later finish removes
// it as stale.
bool BackupWriter::addFile(const std::string& domain, const std::string& path, const std::string& sourcePath,
                           std::string& error)
{
    FileIo::Fd input = FileIo::openForReading(sourcePath, error);
    struct stat info {};
    if (!input.valid())
        return false;
    // Looks at the open descriptor and not the path, so type, size and times belong to the very
    // file that is read.
    if (::fstat(input.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = sourcePath + " is not a regular file";
        return false;
    }
    MbdbRecord record = newRecord(domain, path, info);
    record.mode = static_cast<std::uint16_t>(MbdbRecord::kRegularFile | (info.st_mode & 07777));
    // The size of the plain content, also when the data file holds ciphertext.
    record.size = static_cast<std::uint64_t>(info.st_size);
    record.protectionClass = static_cast<std::uint8_t>(kFileProtectionClass);

    const std::string dataPath = m_folder + "/" + record.fileName();
    // A new file, never the earlier one written over: the folder may be a
    // copy of the last complete backup that shares its data files.
    if (::unlink(dataPath.c_str()) != 0 && errno != ENOENT) {
        error = "cannot replace " + dataPath + ": " + std::strerror(errno);
        return false;
    }
    FileIo::Fd output = FileIo::createFile(dataPath, true, error);
    if (!output.valid())
        return false;
    bool ok = false;
    if (m_keybag) {
        // Each file gets a key of its own, stored in its record wrapped by the class key. Without
        // that record the data could not be decrypted again.
        const std::string fileKey = FileCipher::newKey();
        record.encryptionKey = FileKey::wrap(kFileProtectionClass, m_classKeys.at(kFileProtectionClass), fileKey);
        // The order matters: with no wrapped key or an empty file key, the && stops before any
        // ciphertext is written.
        ok = record.encryptionKey && !fileKey.empty() && FileCipher::encrypt(input.get(), output.get(), fileKey, error);
        if (!record.encryptionKey)
            error = "cannot wrap the key of " + sourcePath;
    } else {
        ok = FileIo::copyExactly(input.get(), output.get(), record.size, error);
    }
    if (!ok || !output.close(error)) {
        error = dataPath + ": " + error;
        return false;
    }
    m_records.push_back(std::move(record));
    return true;
}

// Takes ownership of `plist` and frees it on success and failure alike, so a caller must not touch
// the plist afterwards.
bool BackupWriter::writePlist(const char* name, void* plist, std::string& error) const
{
    platform::PlistPtr owned(plist);
    const std::string bytes = platform::plistToBinary(owned.get());
    return platform::writeFileAtomically(m_folder + "/" + name, bytes.data(), bytes.size(), &error);
}

bool BackupWriter::finish(std::string& error)
{
    // The data files reach the disk before any manifest says they are there.
    FileIo::Fd folder(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // syncfs flushes the whole file system holding the folder, which covers all data files in one
    // call instead of an fsync for each.
    if (!folder.valid() || ::syncfs(folder.get()) != 0) {
        error = "cannot flush the backup folder " + m_folder + ": " + std::strerror(errno);
        return false;
    }

    const std::string mbdb = Mbdb::serialize(m_records);
    if (!platform::writeFileAtomically(m_folder + "/Manifest.mbdb", mbdb.data(), mbdb.size(), &error))
        return false;

    // plist_dict_set_item hands the value over to the dictionary, so only the outermost plist is
    // freed, by writePlist.
    plist_t status = plist_new_dict();
    plist_dict_set_item(status, "BackupState", plist_new_string("new"));
    plist_dict_set_item(status, "Date", nowDate());
    plist_dict_set_item(status, "IsFullBackup", plist_new_bool(1));
    plist_dict_set_item(status, "SnapshotState", plist_new_string("finished"));
    plist_dict_set_item(status, "UUID", plist_new_string(randomUuidText().c_str()));
    plist_dict_set_item(status, "Version", plist_new_string("2.4"));
    if (!writePlist("Status.plist", status, error))
        return false;

    // An unknown key gives an empty string, and the loops below leave such an entry out of the
    // plist altogether.
    const auto value = [this](const char* key) {
        const auto found = m_deviceValues.find(key);
        return found == m_deviceValues.end() ? std::string() : found->second;
    };
    plist_t info = plist_new_dict();
    const std::pair<const char*, const char*> infoKeys[] = {
        {"Device Name", "DeviceName"},         {"Display Name", "DeviceName"},    {"Product Type", "ProductType"},
        {"Product Version", "ProductVersion"}, {"Build Version", "BuildVersion"}, {"Serial Number", "SerialNumber"},
        {"Phone Number", "PhoneNumber"}};
    for (const auto& [infoKey, deviceKey] : infoKeys)
        if (const std::string text = value(deviceKey); !text.empty())
            plist_dict_set_item(info, infoKey, plist_new_string(text.c_str()));
    plist_dict_set_item(info, "Last Backup Date", nowDate());
    plist_dict_set_item(info, "Target Identifier", plist_new_string(m_deviceIdentifier.c_str()));
    plist_dict_set_item(info, "Target Type", plist_new_string("Device"));
    plist_dict_set_item(info, "Unique Identifier", plist_new_string(upper(m_deviceIdentifier).c_str()));
    if (!writePlist("Info.plist", info, error))
        return false;

    // Becomes part of `manifest` below and is freed with it.
    plist_t lockdown = plist_new_dict();
    for (const char* key : {"DeviceName", "ProductType", "ProductVersion", "BuildVersion", "SerialNumber"})
        if (const std::string text = value(key); !text.empty())
            plist_dict_set_item(lockdown, key, plist_new_string(text.c_str()));
    plist_dict_set_item(lockdown, "UniqueDeviceID", plist_new_string(m_deviceIdentifier.c_str()));
    plist_t manifest = plist_new_dict();
    plist_dict_set_item(manifest, "Applications", plist_new_dict());
    // The keybag holds the class keys locked by the password; a reader needs it to unwrap the file
    // keys in the records.
    if (m_keybag) {
        const std::string keybag = m_keybag->serialize();
        plist_dict_set_item(manifest, "BackupKeyBag", plist_new_data(keybag.data(), keybag.size()));
    }
    plist_dict_set_item(manifest, "Date", nowDate());
    plist_dict_set_item(manifest, "IsEncrypted", plist_new_bool(m_keybag ? 1 : 0));
    plist_dict_set_item(manifest, "Lockdown", lockdown);
    plist_dict_set_item(manifest, "Version", plist_new_string("9.1"));
    plist_dict_set_item(manifest, "WasPasscodeSet", plist_new_bool(0));
    if (!writePlist("Manifest.plist", manifest, error))
        return false;
    // Runs only once Manifest.plist is in place. Before that, a failure would have cost old data
    // files with no complete backup to show for it.
    removeStaleDataFiles();
    return true;
}

// A file that cannot be removed, or an error while listing, is passed over: it leaves surplus
// files, but the new backup is already complete.
void BackupWriter::removeStaleDataFiles() const
{
    // Data of files the device no longer has would stay in the backup for
    // ever, listed nowhere: it goes once the new backup is complete.
    std::set<std::string> current;
    for (const MbdbRecord& record : m_records)
        current.insert(record.fileName());
    std::error_code ec;
    for (std::filesystem::directory_iterator entries(m_folder, ec), end; !ec && entries != end; entries.increment(ec)) {
        const std::string name = entries->path().filename().string();
        // Only names shaped like data files are candidates, so the manifests and other files stay.
        if (Mbdb::isDataFileName(name) && !current.count(name))
            ::unlink(entries->path().c_str());
    }
}

} // namespace backupformat
