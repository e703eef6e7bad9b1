#pragma once

#include "Keybag.h"
#include "Mbdb.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace backupformat {

// Writes one device's backup folder in the iOS 4-6 format: a data file per
// backed-up file, named by the SHA-1 of "domain-path" (encrypted with its own
// key when the backup has a password), Manifest.mbdb, Status.plist, Info.plist
// and, last, Manifest.plist. An earlier Manifest.plist is removed before
// anything else changes, so a backup that does not finish never passes for a
// complete one; data files of an earlier backup that the new one does not
// hold go once it is complete. Every file is written as a new one, never over
// an earlier one, which may be shared with the last complete backup
// (StagedBackup).
class BackupWriter {
public:
    static constexpr std::uint32_t kKeybagIterations = 10000;
    static constexpr std::uint32_t kFileProtectionClass = 3;

    // `deviceValues`: DeviceName, ProductType, ProductVersion, BuildVersion,
    // SerialNumber, PhoneNumber, as far as they are known.
    BackupWriter(std::string backupFolder, std::string deviceIdentifier, std::optional<std::string> password,
                 std::map<std::string, std::string> deviceValues);

    bool begin(std::string& error);
    void addDirectory(const std::string& domain, const std::string& path, const struct stat& info);
    bool addFile(const std::string& domain, const std::string& path, const std::string& sourcePath, std::string& error);
    bool finish(std::string& error);

private:
    MbdbRecord newRecord(const std::string& domain, const std::string& path, const struct stat& info);
    bool writePlist(const char* name, void* plist, std::string& error) const;
    void removeStaleDataFiles() const;

    std::string m_folder;
    std::string m_deviceIdentifier;
    std::optional<std::string> m_password;
    std::map<std::string, std::string> m_deviceValues;
    std::optional<Keybag> m_keybag;
    ClassKeys m_classKeys;
    std::vector<MbdbRecord> m_records;
    std::uint64_t m_nextInode = 1;
};

} // namespace backupformat
