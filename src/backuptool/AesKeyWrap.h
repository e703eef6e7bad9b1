#pragma once

#include <optional>
#include <string>

namespace backupformat {

// AES key wrapping (RFC 3394) with a 256-bit key-encryption key.
class AesKeyWrap {
public:
    // The wrapped form is 8 bytes longer than the key (a multiple of 8, at least 16).
    static std::optional<std::string> wrap(const std::string& keyEncryptionKey, const std::string& key);
    // Empty when the integrity check fails: the wrong key-encryption key, or
    // damaged bytes.
    static std::optional<std::string> unwrap(const std::string& keyEncryptionKey, const std::string& wrapped);
};

} // namespace backupformat
