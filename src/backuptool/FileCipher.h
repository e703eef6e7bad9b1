#pragma once

#include <cstdint>
#include <string>

namespace backupformat {

// The encryption of one backup file: AES-256-CBC with a zero IV and PKCS#7
// padding, under the file's own key.
class FileCipher {
public:
    static constexpr std::size_t kKeySize = 32;

    // A fresh random file key; empty when no random bytes could be had.
    static std::string newKey();

    // Encrypts the whole input into the output.
    static bool encrypt(int input, int output, const std::string& key, std::string& error);
    // Decrypts the input, strips the padding and writes exactly `size` bytes
    // (the recorded length). Fails on a ciphertext that is not whole blocks,
    // bad padding, or plain text shorter than `size`.
    static bool decrypt(int input, int output, const std::string& key, std::uint64_t size, std::string& error);
};

} // namespace backupformat
