#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A device backup folder written byte by byte from the published description
// of the iOS 4-6 format, without the program's own writer, so that a misreading
// of the format shared by our writer and reader is caught.
class HandBuiltBackup {
public:
    struct Entry {
        std::string domain;
        std::string path;
        std::string contents;
        bool directory = false;
    };

    // Writes <root>/<udid>/: Manifest.plist (XML), Manifest.mbdb and a data
    // file per file entry. With a password the files are encrypted: a backup
    // keybag with one class key (class 3) wrapped with the password key.
    static void write(const std::string& root, const std::string& udid, const std::vector<Entry>& entries,
                      const std::optional<std::string>& password = std::nullopt);

    static constexpr std::uint32_t kIterations = 1000;
};

} // namespace testsupport
