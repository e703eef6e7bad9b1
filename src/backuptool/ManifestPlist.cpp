#include "ManifestPlist.h"

#include "platform/Plist.h"

namespace backupformat {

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

} // namespace backupformat
