/*
 * Stands in for a device with plain folders. A backup walks the BackupSource tree and hands its
 * folders and regular files to a BackupWriter, between the writer's begin and finish; a restore
 * unpacks a backup and swaps the result in for that tree. For a backup the password comes from
 * device.plist, for a restore from the caller. The folder that both work on is the one
 * deviceFolder() finds for an identifier.
 */
#include "SimulatedDeviceBackup.h"

#include "BackupExtractor.h"
#include "BackupWriter.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/Plist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace backupformat {

namespace {

// `ok` tells a folder that cannot be opened from an empty one, as both give no names. Sorting
// makes the order independent of what readdir returns, so the same tree is always walked the same
// way.
std::vector<std::string> sortedEntries(const std::string& folder, bool& ok)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    ok = dir != nullptr;
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Walks depth first, adding a folder before its contents. `prefix` is the path inside the domain,
// empty at its top: "Library" there is recorded as "Library", and "a.txt" within it as
// "Library/a.txt".
bool addTree(BackupWriter& writer, const std::string& domain, const std::string& folder, const std::string& prefix,
             std::string& error)
{
    bool ok = false;
    // `ok` is set before the first pass. An unopenable folder gives no names, so the loop is
    // skipped and the check after it reports the failure.
    for (const std::string& name : sortedEntries(folder, ok)) {
        const std::string path = folder + "/" + name;
        const std::string relative = prefix.empty() ? name : prefix + "/" + name;
        struct stat info {};
        // lstat shows a link as itself, so a link to a parent folder cannot send the recursion
        // round in circles. What is neither a folder nor a regular file matches no branch below
        // and is left out.
        if (::lstat(path.c_str(), &info) != 0) {
            error = "cannot read " + path;
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            writer.addDirectory(domain, relative, info);
            if (!addTree(writer, domain, path, relative, error))
                return false;
        } else if (S_ISREG(info.st_mode) && !writer.addFile(domain, relative, path, error)) {
            return false;
        }
    }
    if (!ok)
        error = "cannot read the folder " + folder;
    return ok;
}

// The device's backup password; nothing for a device whose backups are not
// encrypted. False when the device cannot be read or has no password to give.
bool readDevice(const std::string& deviceFolder, platform::PlistPtr& device, std::optional<std::string>& password,
                std::string& error)
{
    const std::string devicePlist = deviceFolder + "/device.plist";
    device = SRVD::readPropertyListFromFile(devicePlist.c_str(), nullptr);
    if (!device) {
        error = "cannot read " + devicePlist;
        return false;
    }
    // Clears whatever the caller passed in, so that an unencrypted device surely ends with no
    // password.
    password.reset();
    if (platform::plistBool(device.get(), "BackupEncrypted").value_or(false)) {
        password = platform::plistString(device.get(), "BackupPassword");
        if (!password) {
            error = devicePlist + " asks for an encrypted backup without a BackupPassword";
            return false;
        }
    }
    return true;
}

} // namespace

// The identifier must be a single path component: "a/b" or ".." would lead out of the devices
// folder. An unset or empty variable gives no folder either, nor does one without a regular
// device.plist.
std::optional<std::string> SimulatedDeviceBackup::deviceFolder(const std::string& deviceIdentifier)
{
    const char* devices = std::getenv(kDevicesVariable);
    if (!devices || !*devices || deviceIdentifier.empty() || deviceIdentifier.find('/') != std::string::npos ||
        deviceIdentifier == "." || deviceIdentifier == "..")
        return std::nullopt;
    const std::string folder = std::string(devices) + "/" + deviceIdentifier;
    struct stat info {};
    if (::stat((folder + "/device.plist").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return folder;
}

bool SimulatedDeviceBackup::run(const std::string& deviceFolder, const std::string& deviceIdentifier,
                                const std::string& backupRoot, std::string& error)
{
    platform::PlistPtr device;
    std::optional<std::string> password;
    if (!readDevice(deviceFolder, device, password, error))
        return false;
    // Keys that device.plist lacks are left out of the map rather than stored as empty text.
    std::map<std::string, std::string> values;
    for (const char* key :
         {"DeviceName", "ProductType", "ProductVersion", "BuildVersion", "SerialNumber", "PhoneNumber"})
        if (const std::optional<std::string> text = platform::plistString(device.get(), key))
            values[key] = *text;

    BackupWriter writer(backupRoot + "/" + deviceIdentifier, deviceIdentifier, password, values);
    if (!writer.begin(error))
        return false;
    // A device without a BackupSource folder has nothing to back up.
    const std::string source = deviceFolder + "/BackupSource";
    struct stat sourceInfo {};
    // Only ENOENT means there is no source. After another lstat error the listing is still tried,
    // and its failure is reported instead of passing for an empty device.
    const bool noSource = ::lstat(source.c_str(), &sourceInfo) != 0 && errno == ENOENT;
    // Starts true when there is no source, so that the check below lets an empty backup through;
    // otherwise sortedEntries overwrites it.
    bool listed = noSource;
    const std::vector<std::string> domains = noSource ? std::vector<std::string>() : sortedEntries(source, listed);
    if (!listed) {
        error = "cannot read " + source;
        return false;
    }
    // Each folder directly under BackupSource is a domain named after it. Its contents are added
    // but not the folder itself, and loose files or links at this level are passed over.
    for (const std::string& domain : domains) {
        struct stat info {};
        if (::lstat((source + "/" + domain).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            !addTree(writer, domain, source + "/" + domain, "", error))
            return false;
    }
    // Reached only when the whole walk succeeded; a failed one returns without calling finish.
    return writer.finish(error);
}

bool SimulatedDeviceBackup::restore(const std::string& deviceFolder, const std::string& backupFolder,
                                    const std::optional<std::string>& password, std::string& error)
{
    // Both temporary folders stand beside BackupSource because rename cannot cross file systems.
    // mkdtemp writes the final names into these strings.
    std::string staging = deviceFolder + "/.restore-XXXXXX";
    std::string replaced = deviceFolder + "/.replaced-XXXXXX";
    if (!::mkdtemp(staging.data()) || !::mkdtemp(replaced.data())) {
        error = "cannot make a folder in " + deviceFolder + ": " + std::strerror(errno);
        std::error_code ignored;
        // If only the second mkdtemp failed, the first folder is still empty and a plain remove is
        // enough. The message is built first, as this call may change errno.
        std::filesystem::remove(staging, ignored);
        return false;
    }
    const std::string source = deviceFolder + "/BackupSource";
    const std::string old = replaced + "/BackupSource";
    std::error_code ignored;
    const BackupExtractor::Result result = BackupExtractor::extractAll(backupFolder, staging, password);
    // The chain runs its steps in its conditions: unpack, move the old tree out, move the new one
    // in. A failed step keeps the later ones from running, so a wrong password leaves BackupSource
    // untouched. ENOENT on the first move just means there was no old tree.
    bool ok = result.status == BackupExtractor::Status::Extracted;
    if (!ok) {
        error = result.message;
    } else if (::rename(source.c_str(), old.c_str()) != 0 && errno != ENOENT) {
        error = "cannot move " + source + " aside: " + std::strerror(errno);
        ok = false;
    } else if (::rename(staging.c_str(), source.c_str()) != 0) {
        // The text is built before the old tree is moved back, since that rename may overwrite
        // errno.
        error = "cannot put the restored files in " + source + ": " + std::strerror(errno);
        ::rename(old.c_str(), source.c_str());
        ok = false;
    }
    // After a successful swap this path no longer exists and nothing is removed; after a failure
    // it clears the unpacked files.
    std::filesystem::remove_all(staging, ignored);
    // On success this deletes the old BackupSource, which was kept until the new one stood in its
    // place.
    std::filesystem::remove_all(replaced, ignored);
    return ok;
}

} // namespace backupformat
