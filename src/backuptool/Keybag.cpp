#include "Keybag.h"

#include "AesKeyWrap.h"
#include "ByteReader.h"
#include "ByteWriter.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace backupformat {

namespace {

constexpr std::size_t kClassKeySize = 32;
constexpr std::uint32_t kFirstClass = 1;
constexpr std::uint32_t kLastClass = 11;

std::string randomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        return {};
    return bytes;
}

std::uint32_t numberValue(const std::string& value)
{
    ByteReader reader(value);
    std::uint32_t number = 0;
    reader.readU32(number);
    return number;
}

void writeItem(ByteWriter& writer, const char* tag, const std::string& value)
{
    writer.writeBytes(std::string_view(tag, 4));
    writer.writeU32(static_cast<std::uint32_t>(value.size()));
    writer.writeBytes(value);
}

void writeNumber(ByteWriter& writer, const char* tag, std::uint32_t number)
{
    ByteWriter value;
    value.writeU32(number);
    writeItem(writer, tag, value.bytes());
}

} // namespace

std::optional<Keybag> Keybag::parse(const std::string& bytes, std::string& error)
{
    Keybag keybag;
    ByteReader reader(bytes);
    bool headerUuidSeen = false;
    ClassKey* current = nullptr;
    while (!reader.atEnd()) {
        std::string tag, value;
        std::uint32_t length = 0;
        if (!reader.readBytes(4, tag) || !reader.readU32(length) || !reader.readBytes(length, value)) {
            error = "BackupKeyBag: an item is cut short";
            return std::nullopt;
        }
        const bool number = value.size() == 4;
        if (tag == "UUID") {
            if (!headerUuidSeen) {
                keybag.m_uuid = value;
                headerUuidSeen = true;
            } else {
                keybag.m_classKeys.emplace_back();
                current = &keybag.m_classKeys.back();
                current->uuid = value;
            }
        } else if (current) {
            if (tag == "CLAS" && number)
                current->protectionClass = numberValue(value);
            else if (tag == "WRAP" && number)
                current->wrap = numberValue(value);
            else if (tag == "KTYP" && number)
                current->keyType = numberValue(value);
            else if (tag == "WPKY")
                current->wrappedKey = value;
        } else if (tag == "VERS" && number) {
            keybag.m_version = numberValue(value);
        } else if (tag == "TYPE" && number) {
            keybag.m_type = numberValue(value);
        } else if (tag == "HMCK") {
            keybag.m_hmacKey = value;
        } else if (tag == "WRAP" && number) {
            keybag.m_wrap = numberValue(value);
        } else if (tag == "SALT") {
            keybag.m_salt = value;
        } else if (tag == "ITER" && number) {
            keybag.m_iterations = numberValue(value);
        }
    }
    if (keybag.m_salt.empty() || keybag.m_iterations == 0 || keybag.m_classKeys.empty()) {
        error = "BackupKeyBag: no salt, iteration count or class keys";
        return std::nullopt;
    }
    if (keybag.m_iterations > kMaxIterations) {
        error = "BackupKeyBag: an iteration count of " + std::to_string(keybag.m_iterations) + " is beyond " +
                std::to_string(kMaxIterations);
        return std::nullopt;
    }
    return keybag;
}

std::string Keybag::serialize() const
{
    ByteWriter writer;
    writeNumber(writer, "VERS", m_version);
    writeNumber(writer, "TYPE", m_type);
    writeItem(writer, "UUID", m_uuid);
    if (m_hmacKey)
        writeItem(writer, "HMCK", *m_hmacKey);
    writeNumber(writer, "WRAP", m_wrap);
    writeItem(writer, "SALT", m_salt);
    writeNumber(writer, "ITER", m_iterations);
    for (const ClassKey& key : m_classKeys) {
        writeItem(writer, "UUID", key.uuid);
        writeNumber(writer, "CLAS", key.protectionClass);
        writeNumber(writer, "WRAP", key.wrap);
        writeNumber(writer, "KTYP", key.keyType);
        writeItem(writer, "WPKY", key.wrappedKey);
    }
    return writer.bytes();
}

std::string Keybag::passwordKey(const std::string& password) const
{
    std::string key(kClassKeySize, '\0');
    if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                               reinterpret_cast<const unsigned char*>(m_salt.data()), static_cast<int>(m_salt.size()),
                               static_cast<int>(m_iterations), static_cast<int>(key.size()),
                               reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

std::optional<Keybag> Keybag::create(const std::string& password, std::uint32_t iterations, ClassKeys& classKeys)
{
    Keybag keybag;
    keybag.m_uuid = randomBytes(16);
    keybag.m_hmacKey = randomBytes(40);
    keybag.m_salt = randomBytes(20);
    keybag.m_iterations = iterations;
    const std::string kek = keybag.passwordKey(password);
    if (keybag.m_uuid.empty() || keybag.m_salt.empty() || kek.empty())
        return std::nullopt;
    classKeys.clear();
    for (std::uint32_t protectionClass = kFirstClass; protectionClass <= kLastClass; ++protectionClass) {
        const std::string classKey = randomBytes(kClassKeySize);
        const std::optional<std::string> wrapped = AesKeyWrap::wrap(kek, classKey);
        const std::string uuid = randomBytes(16);
        if (classKey.empty() || !wrapped || uuid.empty())
            return std::nullopt;
        keybag.m_classKeys.push_back({uuid, protectionClass, kWrapPasscode, 0, *wrapped});
        classKeys[protectionClass] = classKey;
    }
    return keybag;
}

Keybag::Unlock Keybag::unlock(const std::string& password, ClassKeys& classKeys) const
{
    classKeys.clear();
    const std::string kek = passwordKey(password);
    if (kek.empty())
        return Unlock::Unusable;
    for (const ClassKey& key : m_classKeys) {
        // A key also tied to the device's UID cannot be unwrapped off the device.
        if (key.wrap != kWrapPasscode)
            continue;
        const std::optional<std::string> classKey = AesKeyWrap::unwrap(kek, key.wrappedKey);
        if (!classKey)
            return Unlock::WrongPassword;
        classKeys[key.protectionClass] = *classKey;
    }
    return classKeys.empty() ? Unlock::Unusable : Unlock::Unlocked;
}

} // namespace backupformat
