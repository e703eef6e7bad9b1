#pragma once

#include "Keybag.h"

#include <cstdint>
#include <optional>
#include <string>

namespace backupformat {

// The encryption-key field of an mbdb record: the file's protection class as a
// 32-bit little-endian number, then the file key wrapped with that class's key.
class FileKey {
public:
    static std::optional<std::string> wrap(std::uint32_t protectionClass, const std::string& classKey,
                                           const std::string& fileKey);
    static std::optional<std::string> unwrap(const std::string& field, const ClassKeys& classKeys, std::string& error);
};

} // namespace backupformat
