#include "FileKey.h"

#include "AesKeyWrap.h"

namespace backupformat {

std::optional<std::string> FileKey::wrap(std::uint32_t protectionClass, const std::string& classKey,
                                         const std::string& fileKey)
{
    const std::optional<std::string> wrapped = AesKeyWrap::wrap(classKey, fileKey);
    if (!wrapped)
        return std::nullopt;
    std::string field;
    for (int i = 0; i < 4; ++i)
        field.push_back(static_cast<char>((protectionClass >> (8 * i)) & 0xFF));
    return field + *wrapped;
}

std::optional<std::string> FileKey::unwrap(const std::string& field, const ClassKeys& classKeys, std::string& error)
{
    if (field.size() < 4 + 24) {
        error = "the file's key is cut short";
        return std::nullopt;
    }
    std::uint32_t protectionClass = 0;
    for (int i = 3; i >= 0; --i)
        protectionClass = (protectionClass << 8) | static_cast<unsigned char>(field[static_cast<std::size_t>(i)]);
    const auto classKey = classKeys.find(protectionClass);
    if (classKey == classKeys.end()) {
        error = "no key for protection class " + std::to_string(protectionClass);
        return std::nullopt;
    }
    std::optional<std::string> fileKey = AesKeyWrap::unwrap(classKey->second, field.substr(4));
    if (!fileKey)
        error = "the file's key does not unwrap";
    return fileKey;
}

} // namespace backupformat
