#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace backupformat {

// The class keys that encrypt a backup's file keys, by protection class.
using ClassKeys = std::map<std::uint32_t, std::string>;

// The backup keybag kept in Manifest.plist ("BackupKeyBag"): tagged items of a
// 4-letter tag, a 32-bit big-endian length and the value (4-byte values are
// big-endian numbers). Header items come first (VERS, TYPE, UUID, HMCK, WRAP,
// SALT, ITER); every later UUID starts one class key (CLAS, WRAP, KTYP, WPKY).
class Keybag {
public:
    struct ClassKey {
        std::string uuid;
        std::uint32_t protectionClass = 0;
        std::uint32_t wrap = 0;
        std::uint32_t keyType = 0;
        std::string wrappedKey;
    };

    // Class keys wrapped with the password key carry this bit in WRAP; keys
    // tied to the device's own UID cannot be had from a backup.
    static constexpr std::uint32_t kWrapPasscode = 2;
    static constexpr std::uint32_t kTypeBackup = 1;
    // Devices use a few thousand rounds; far more only holds the password step
    // for minutes, so such a keybag is taken for damaged.
    static constexpr std::uint32_t kMaxIterations = 1000000;

    static std::optional<Keybag> parse(const std::string& bytes, std::string& error);
    std::string serialize() const;

    // A new backup keybag with a fresh random key for each protection class
    // 1 to 11, wrapped with the key derived from the password.
    static std::optional<Keybag> create(const std::string& password, std::uint32_t iterations, ClassKeys& classKeys);

    enum class Unlock { Unlocked, WrongPassword, Unusable };
    // Derives the password key (PBKDF2-HMAC-SHA1 with SALT and ITER) and unwraps
    // every class key wrapped with it; the unwrap's integrity check tells a
    // wrong password.
    Unlock unlock(const std::string& password, ClassKeys& classKeys) const;

    std::uint32_t iterations() const { return m_iterations; }
    const std::vector<ClassKey>& classKeys() const { return m_classKeys; }

private:
    std::string passwordKey(const std::string& password) const;

    std::uint32_t m_version = 3;
    std::uint32_t m_type = kTypeBackup;
    std::string m_uuid;
    std::optional<std::string> m_hmacKey;
    std::uint32_t m_wrap = 0;
    std::string m_salt;
    std::uint32_t m_iterations = 0;
    std::vector<ClassKey> m_classKeys;
};

} // namespace backupformat
