#include "FileCipher.h"

#include "CipherContext.h"
#include "FileIo.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace backupformat {

namespace {

constexpr int kBlockSize = 16;

CipherContext makeContext(const std::string& key, bool encrypting, std::string& error)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    const unsigned char iv[kBlockSize] = {};
    if (key.size() != FileCipher::kKeySize || !context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                          iv, encrypting ? 1 : 0) != 1) {
        error = "the file key is not usable";
        return nullptr;
    }
    return context;
}

// Runs the cipher over the whole input and hands each piece of output to `sink`.
template <typename Sink>
bool transform(EVP_CIPHER_CTX* context, int input, Sink&& sink, std::string& error)
{
    std::vector<char> in(FileIo::kChunkSize);
    std::vector<unsigned char> out(FileIo::kChunkSize + kBlockSize);
    for (;;) {
        std::size_t count = 0;
        if (!FileIo::readChunk(input, in.data(), in.size(), count, error))
            return false;
        int produced = 0;
        if (count == 0) {
            if (EVP_CipherFinal_ex(context, out.data(), &produced) != 1) {
                error = "the encrypted data is damaged (bad length or padding)";
                return false;
            }
            return sink(out.data(), static_cast<std::size_t>(produced));
        }
        if (EVP_CipherUpdate(context, out.data(), &produced, reinterpret_cast<const unsigned char*>(in.data()),
                             static_cast<int>(count)) != 1) {
            error = "the cipher failed";
            return false;
        }
        if (!sink(out.data(), static_cast<std::size_t>(produced)))
            return false;
    }
}

} // namespace

std::string FileCipher::newKey()
{
    std::string key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1)
        return {};
    return key;
}

bool FileCipher::encrypt(int input, int output, const std::string& key, std::string& error)
{
    CipherContext context = makeContext(key, true, error);
    if (!context)
        return false;
    return transform(
        context.get(), input,
        [&](const unsigned char* data, std::size_t size) {
            return FileIo::writeAll(output, reinterpret_cast<const char*>(data), size, error);
        },
        error);
}

bool FileCipher::decrypt(int input, int output, const std::string& key, std::uint64_t size, std::string& error)
{
    CipherContext context = makeContext(key, false, error);
    if (!context)
        return false;
    std::uint64_t written = 0;
    const bool ok = transform(
        context.get(), input,
        [&](const unsigned char* data, std::size_t count) {
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - written));
            written += wanted;
            return FileIo::writeAll(output, reinterpret_cast<const char*>(data), wanted, error);
        },
        error);
    if (ok && written != size) {
        error = "the decrypted data holds " + std::to_string(written) + " bytes instead of " + std::to_string(size);
        return false;
    }
    return ok;
}

} // namespace backupformat
