#include "ManifestPlist.h"

#include "platform/AtomicFile.h"
#include "platform/Plist.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>

namespace backupformat {

platform::PlistPtr ManifestPlist::read(int folder)
{
    std::string bytes;
    if (!platform::readWholeFile(folder, "Manifest.plist", bytes, kMaxSize))
        return nullptr;
    platform::PlistPtr manifest = platform::parsePlist(bytes);
    return manifest && plist_get_node_type(manifest.get()) == PLIST_DICT ? std::move(manifest) : nullptr;
}

bool ManifestPlist::isEncrypted(plist_t manifest)
{
    if (const std::optional<bool> flag = platform::plistBool(manifest, "IsEncrypted"))
        return *flag;
    if (const std::optional<std::uint64_t> number = platform::plistUInt(manifest, "IsEncrypted"))
        return *number == 1;
    return false;
}

std::optional<std::string> ManifestPlist::keybag(plist_t manifest)
{
    return platform::plistData(manifest, "BackupKeyBag");
}

std::optional<std::uint64_t> ManifestPlist::formatVersion(plist_t manifest)
{
    if (const std::optional<std::uint64_t> number = platform::plistUInt(manifest, "Version"))
        return number;
    const std::optional<std::string> text = platform::plistString(manifest, "Version");
    std::uint64_t major = 0;
    if (!text || std::from_chars(text->data(), text->data() + text->size(), major).ec != std::errc())
        return std::nullopt;
    return major;
}

bool ManifestPlist::isNewerFormat(int folder, plist_t manifest)
{
    const auto exists = [folder](const char* name) {
        struct stat info {};
        return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    };
    const std::optional<std::uint64_t> version = formatVersion(manifest);
    return version && *version >= 10 && exists("Manifest.db") && !exists("Manifest.mbdb");
}

} // namespace backupformat
