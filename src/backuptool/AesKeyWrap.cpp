#include "AesKeyWrap.h"

#include "CipherContext.h"

#include <openssl/evp.h>

#include <memory>

namespace backupformat {

namespace {

constexpr std::size_t kKeyEncryptionKeySize = 32;

std::optional<std::string> run(bool wrapping, const std::string& keyEncryptionKey, const std::string& input)
{
    const std::size_t minimum = wrapping ? 16 : 24;
    if (keyEncryptionKey.size() != kKeyEncryptionKeySize || input.size() < minimum || input.size() % 8 != 0)
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return std::nullopt;
    EVP_CIPHER_CTX_set_flags(context.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    const auto* key = reinterpret_cast<const unsigned char*>(keyEncryptionKey.data());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_wrap(), nullptr, key, nullptr, wrapping ? 1 : 0) != 1)
        return std::nullopt;
    std::string output(input.size() + 8, '\0');
    int written = 0;
    if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                         reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size())) != 1 ||
        written <= 0)
        return std::nullopt;
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(output.data()) + written, &finalWritten) !=
        1)
        return std::nullopt;
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

} // namespace

std::optional<std::string> AesKeyWrap::wrap(const std::string& keyEncryptionKey, const std::string& key)
{
    return run(true, keyEncryptionKey, key);
}

std::optional<std::string> AesKeyWrap::unwrap(const std::string& keyEncryptionKey, const std::string& wrapped)
{
    return run(false, keyEncryptionKey, wrapped);
}

} // namespace backupformat
