#include "HandBuiltBackup.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

void be(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void mbdbString(std::string& out, const std::optional<std::string>& text)
{
    if (!text) {
        out += "\xFF\xFF";
        return;
    }
    be(out, text->size(), 2);
    out += *text;
}

void tlv(std::string& out, const char* tag, const std::string& value)
{
    out.append(tag, 4);
    be(out, value.size(), 4);
    out += value;
}

std::string number(std::uint32_t value)
{
    std::string out;
    be(out, value, 4);
    return out;
}

std::string random(std::size_t count)
{
    std::string bytes(count, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count));
    return bytes;
}

std::string cipher(const EVP_CIPHER* type, const std::string& key, const std::string& input)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX_set_flags(context, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    const unsigned char iv[16] = {};
    std::string out(input.size() + 32, '\0');
    int n = 0, m = 0;
    const bool ok = EVP_EncryptInit_ex(context, type, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                       type == EVP_aes_256_cbc() ? iv : nullptr) == 1 &&
                    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &n,
                                      reinterpret_cast<const unsigned char*>(input.data()),
                                      static_cast<int>(input.size())) == 1 &&
                    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + n, &m) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        throw std::runtime_error("OpenSSL refused the fixture");
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

std::string sha1Hex(const std::string& text)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : digest) {
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    }
    return out;
}

std::string base64(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace

void HandBuiltBackup::write(const std::string& root, const std::string& udid, const std::vector<Entry>& entries,
                            const std::optional<std::string>& password)
{
    const std::string folder = root + "/" + udid;
    std::filesystem::create_directories(folder);

    std::string keybag;
    std::string classKey;
    if (password) {
        const std::string salt = random(20);
        std::string passwordKey(32, '\0');
        PKCS5_PBKDF2_HMAC_SHA1(password->data(), static_cast<int>(password->size()),
                               reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                               kIterations, 32, reinterpret_cast<unsigned char*>(passwordKey.data()));
        classKey = random(32);
        tlv(keybag, "VERS", number(3));
        tlv(keybag, "TYPE", number(1));
        tlv(keybag, "UUID", random(16));
        tlv(keybag, "HMCK", random(40));
        tlv(keybag, "WRAP", number(0));
        tlv(keybag, "SALT", salt);
        tlv(keybag, "ITER", number(kIterations));
        tlv(keybag, "UUID", random(16));
        tlv(keybag, "CLAS", number(3));
        tlv(keybag, "WRAP", number(2));
        tlv(keybag, "KTYP", number(0));
        tlv(keybag, "WPKY", cipher(EVP_aes_256_wrap(), passwordKey, classKey));
    }

    std::string mbdb("mbdb\x05\x00", 6);
    std::uint64_t inode = 100;
    for (const Entry& entry : entries) {
        std::optional<std::string> encryptionKey;
        if (!entry.directory) {
            std::string data = entry.contents;
            if (password) {
                const std::string fileKey = random(32);
                encryptionKey = std::string("\x03\x00\x00\x00", 4) + cipher(EVP_aes_256_wrap(), classKey, fileKey);
                data = cipher(EVP_aes_256_cbc(), fileKey, data);
            }
            writeFile(folder + "/" + sha1Hex(entry.domain + "-" + entry.path), data);
        }
        mbdbString(mbdb, entry.domain);
        mbdbString(mbdb, entry.path);
        mbdbString(mbdb, std::nullopt);
        mbdbString(mbdb, std::nullopt);
        mbdbString(mbdb, encryptionKey);
        be(mbdb, entry.directory ? 0x41ED : 0x81A4, 2);
        be(mbdb, inode++, 8);
        be(mbdb, 501, 4);
        be(mbdb, 501, 4);
        for (int i = 0; i < 3; ++i)
            be(mbdb, 1300000000, 4);
        be(mbdb, entry.directory ? 0 : entry.contents.size(), 8);
        be(mbdb, entry.directory ? 0 : 3, 1);
        be(mbdb, 0, 1);
    }
    writeFile(folder + "/Manifest.mbdb", mbdb);

    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    if (password)
        plist += "<key>BackupKeyBag</key><data>" + base64(keybag) + "</data>\n";
    plist += std::string("<key>IsEncrypted</key>") + (password ? "<true/>" : "<false/>") + "\n";
    plist += "<key>Version</key><string>9.1</string>\n</dict>\n</plist>\n";
    writeFile(folder + "/Manifest.plist", plist);
}

} // namespace testsupport
