#pragma once

#include <openssl/evp.h>

#include <memory>

namespace backupformat {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
// An OpenSSL cipher context, freed when it goes.
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

} // namespace backupformat
