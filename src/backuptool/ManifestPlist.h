#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <optional>
#include <string>

namespace backupformat {

// What is read from a backup's Manifest.plist.
class ManifestPlist {
public:
    // "IsEncrypted": a boolean, or a number where exactly 1 means encrypted;
    // absent or of another type: not encrypted.
    static bool isEncrypted(plist_t manifest);
    // "BackupKeyBag", when present as data.
    static std::optional<std::string> keybag(plist_t manifest);
    // The leading whole number of "Version" (a text such as "9.1", or a
    // number): the format of the backup's index.
    static std::optional<std::uint64_t> formatVersion(plist_t manifest);
};

} // namespace backupformat
