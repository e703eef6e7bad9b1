#pragma once

#include "platform/Plist.h"

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace backupformat {

// What is read from a backup's Manifest.plist.
class ManifestPlist {
public:
    // Far past any manifest: it lists the apps and holds the keybag.
    static constexpr std::size_t kMaxSize = 256 * 1024 * 1024;

    // The Manifest.plist of the backup folder `folder` (a descriptor), read
    // whole; none when it is missing, too large or not a dictionary.
    static platform::PlistPtr read(int folder);
    // "IsEncrypted": a boolean, or a number where exactly 1 means encrypted;
    // absent or of another type: not encrypted.
    static bool isEncrypted(plist_t manifest);
    // "BackupKeyBag", when present as data.
    static std::optional<std::string> keybag(plist_t manifest);
    // The leading whole number of "Version" (a text such as "9.1", or a
    // number): the format of the backup's index.
    static std::optional<std::uint64_t> formatVersion(plist_t manifest);
    // A backup of iOS 10 or later, indexed by Manifest.db, in the folder
    // `folder` (a descriptor) whose manifest is `manifest`: this tool reads
    // none of its index. Told apart before anything else: such a backup also
    // says "IsEncrypted", and no password would ever open it here.
    static bool isNewerFormat(int folder, plist_t manifest);
};

} // namespace backupformat
