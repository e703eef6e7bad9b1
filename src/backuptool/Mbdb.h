#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace backupformat {

// The largest Manifest.mbdb read whole: far past a real backup's.
inline constexpr std::size_t kMaxMbdbSize = std::size_t(1) << 30;

// One entry of Manifest.mbdb: a file, folder or link of one backup domain.
struct MbdbRecord {
    static constexpr std::uint16_t kTypeMask = 0xF000;
    static constexpr std::uint16_t kRegularFile = 0x8000;
    static constexpr std::uint16_t kDirectory = 0x4000;
    static constexpr std::uint16_t kSymbolicLink = 0xA000;

    std::string domain;
    std::string path;
    std::optional<std::string> linkTarget;
    std::optional<std::string> dataHash;
    // Encrypted backups: the protection class (4 bytes, little-endian) and the
    // file key wrapped with that class's key.
    std::optional<std::string> encryptionKey;
    std::uint16_t mode = 0;
    std::uint64_t inode = 0;
    std::uint32_t userId = 0;
    std::uint32_t groupId = 0;
    std::uint32_t modificationTime = 0;
    std::uint32_t accessTime = 0;
    std::uint32_t creationTime = 0;
    // The plain content's length; 0 for folders and links.
    std::uint64_t size = 0;
    std::uint8_t protectionClass = 0;
    std::vector<std::pair<std::string, std::string>> properties;

    bool isRegularFile() const { return (mode & kTypeMask) == kRegularFile; }
    bool isDirectory() const { return (mode & kTypeMask) == kDirectory; }
    // The name of the record's data file in the backup folder.
    std::string fileName() const;
};

// Manifest.mbdb: the "mbdb" header with version 5.0, then the records. Numbers
// are big-endian; a string is a 16-bit length and its bytes, 0xFFFF meaning none.
class Mbdb {
public:
    static bool parse(const std::string& bytes, std::vector<MbdbRecord>& records, std::string& error);
    static std::string serialize(const std::vector<MbdbRecord>& records);

    // The lower-case hexadecimal SHA-1 of "domain-path".
    static std::string fileNameFor(const std::string& domain, const std::string& path);
    // Whether `name` has the form of such a name: a record's data file.
    static bool isDataFileName(const std::string& name);
};

} // namespace backupformat
