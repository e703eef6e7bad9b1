/*
 * Checks the Base64 codec, the SHA1 class and the MD5 and CRC-32 string functions against fixed
 * inputs with known results. The helpers encode, decode and sha1Hex turn the raw buffer calls into
 * string functions, and the first two also verify the buffer contract on each call: the size asked
 * for beforehand, the count returned and the closing zero. Tests built on them therefore cover
 * lengths as well as contents. The remaining tests call the functions directly for refused sizes,
 * empty input and broken preconditions.
 */
#include "SRVDToolKit/Base64.h"
#include "SRVDToolKit/SHA1.h"
#include "SRVDToolKit/StringDigests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace SRVD;

namespace {
std::string encode(const std::string& in)
{
    // The encoded length includes the closing zero: 6 bytes give 8 characters and so 9. That is
    // why the count returned must be strlen + 1, and why empty input still gets a one-byte buffer.
    std::vector<char> out(std::size_t(base64EncodedLength(int(in.size()))));
    const int written = base64Encode(out.data(), reinterpret_cast<const unsigned char*>(in.data()), int(in.size()));
    EXPECT_EQ(written, int(std::strlen(out.data())) + 1);
    EXPECT_EQ(written, base64EncodedLength(int(in.size())));
    return out.data();
}

std::string decode(const std::string& text)
{
    // The decoded length is an upper bound with room for a closing zero, while the count returned
    // leaves that zero out. "Zg==" reserves 4 bytes and yields n = 1, so n must stay below the
    // size and out[n] must be 0.
    std::vector<unsigned char> out(std::size_t(base64DecodedLength(text.c_str())));
    const int n = base64Decode(out.data(), text.c_str());
    EXPECT_LT(n, int(out.size()));
    EXPECT_EQ(out[std::size_t(n)], 0);
    return std::string(reinterpret_cast<char*>(out.data()), std::size_t(n));
}

// A piece of 0 hashes the message in one call; another value feeds it in chunks, with std::min
// shortening the last one. A million bytes in pieces of 4096 end with a chunk of 576. The digest
// must not depend on the split.
std::string sha1Hex(const std::string& message, std::size_t piece = 0)
{
    SHA1 sha;
    if (piece == 0)
        sha.addBytes(message.data(), message.size());
    else
        for (std::size_t i = 0; i < message.size(); i += piece)
            sha.addBytes(message.data() + i, std::min(piece, message.size() - i));
    const SHA1::Digest digest = sha.getDigest();
    // Two hex digits for each of the 20 digest bytes, plus the closing zero.
    char hex[41];
    SHA1::hexPrinter(hex, digest.data(), digest.size());
    return hex;
}
} // namespace

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(encode(plain), encoded);
        EXPECT_EQ(decode(encoded), plain);
    }
    EXPECT_EQ(base64EncodedLength(0), 1);
}

TEST(Base64, DecodingStopsAtTheFirstForeignCharacter)
{
    EXPECT_EQ(decode("Zm9vYg"), "foob");    // padding is optional
    EXPECT_EQ(decode("Zm9v\nYmFy"), "foo"); // a line break ends the text
    EXPECT_EQ(decode("=Zm9v"), "");
    EXPECT_EQ(decode("Z"), ""); // a single last character gives nothing
    // The explicit length is needed because the first byte is zero; built from the bare literal,
    // the string would be empty.
    const std::string binary("\x00\xff\x10\x80", 4);
    EXPECT_EQ(decode(encode(binary)), binary);
}

TEST(Base64, SizesThatDoNotFitIn32BitsAreRefused)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Every started group of 3 bytes becomes 4 characters, plus the zero: 1610612733 / 3 * 4 + 1 =
    // 2147483645. One byte more starts another group, and the result would pass the 32-bit
    // maximum, so -1 is returned.
    const std::pair<std::int32_t, std::int32_t> encoded[] = {
        {0, 1},
        {1, 5},
        {3, 5},
        {4, 9},
        {1610612733, 2147483645}, // the largest input whose text fits
        {1610612734, -1},
        {kMax, -1},
        {-1, -1},
        {std::numeric_limits<std::int32_t>::min(), -1},
    };
    for (const auto& [n, length] : encoded)
        EXPECT_EQ(base64EncodedLength(n), length) << n;
    // The bound is 3 bytes for each started group of 4 characters, plus 1. For 2863311528
    // characters that is 715827882 * 3 + 1 = 2147483647, exactly the maximum.
    const std::pair<std::size_t, std::int32_t> decoded[] = {
        {0, 1},
        {1, 4},
        {4, 4},
        {5, 7},
        {2863311528u, kMax}, // the longest text whose bound fits
        {2863311529u, -1},
        {std::numeric_limits<std::size_t>::max(), -1},
    };
    for (const auto& [m, length] : decoded)
        EXPECT_EQ(base64DecodedLengthOfCharacters(m), length) << m;
    // The expected value counts the six characters in front of the padding, not all eight.
    EXPECT_EQ(base64DecodedLength("Zm9vYg=="), base64DecodedLengthOfCharacters(6));

    // The buffer holds just two bytes, so a refused length has to return before anything is
    // written.
    char untouched[] = "x";
    EXPECT_EQ(base64Encode(untouched, reinterpret_cast<const unsigned char*>("ab"), -2), -1);
    EXPECT_STREQ(untouched, "x");
}

TEST(SHA1, Fips180Vectors)
{
    EXPECT_EQ(sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(sha1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    // This text has 56 bytes. The padding needs a marker byte and an 8-byte length, and 56 + 1 + 8
    // = 65 exceeds the 64-byte block, so a second block is hashed.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(sha1Hex(twoBlocks), "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
    EXPECT_EQ(sha1Hex(twoBlocks, 7), "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
    EXPECT_EQ(sha1Hex(std::string(1000000, 'a'), 4096), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
    // 55, 56 and 64 bytes sit on the padding boundaries.
    EXPECT_EQ(sha1Hex(std::string(55, 'a')), "C1C8BBDC22796E28C0E15163D20899B65621D65A");
    EXPECT_EQ(sha1Hex(std::string(56, 'a')), "C2DB330F6083854C99D4B5BFB6E8F29F201BE699");
    // The message fills its block completely, so the padding forms a whole block of its own.
    EXPECT_EQ(sha1Hex(std::string(64, 'a')), "0098BA824B5C16427BD7A1122A5A442A25EC644D");
}

TEST(SHA1, AddingNothingIsANoOp)
{
    SHA1 sha;
    // A null pointer is accepted as long as the length is 0; with a length of 3 the same call
    // stops the process, as the death test below expects.
    EXPECT_TRUE(sha.addBytes(nullptr, 0));
    EXPECT_TRUE(sha.addBytes("abc", 3));
    EXPECT_TRUE(sha.addBytes("", 0));
    const SHA1::Digest digest = sha.getDigest();
    char hex[41];
    SHA1::hexPrinter(hex, digest.data(), digest.size());
    EXPECT_STREQ(hex, "A9993E364706816ABA3E25717850C26C9CD0D89D");
    const unsigned char bytes[] = {0x0A, 0xFF};
    // The buffer still holds the 40 digits from before, so the comparison also shows that a zero
    // is written after the fourth digit.
    SHA1::hexPrinter(hex, bytes, 2);
    EXPECT_STREQ(hex, "0AFF");
}

// The checks stay in optimised builds: a broken precondition stops the process
// with the condition's text instead of reading or writing through null.
TEST(SHA1DeathTest, BrokenPreconditionsStopTheProcess)
{
    // In this style each death statement runs in a freshly started copy of the test program
    // instead of a plain fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char hex[5];
    const unsigned char bytes[] = {0x0A, 0xFF};
    EXPECT_DEATH(SHA1::hexPrinter(hex, nullptr, 2), "hexPrinter: check `c' failed");
    EXPECT_DEATH(SHA1::hexPrinter(hex, bytes, 0), "hexPrinter: check `l > 0' failed");
    EXPECT_DEATH(SHA1::hexPrinter(nullptr, bytes, 2), "hexPrinter: check `out' failed");
    EXPECT_DEATH(SHA1::storeBigEndianUint32(nullptr, 1), "storeBigEndianUint32: check `byte' failed");
    SHA1 sha;
    EXPECT_DEATH(sha.addBytes(nullptr, 3), "addBytes: check `data' failed");
}

TEST(StringDigests, Md5AndCrc32OfUtf8Bytes)
{
    // MD5 text is expected in lower case, whereas the SHA1 printer above gives upper case.
    EXPECT_EQ(SRVDMD5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(SRVDMD5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(SRVDMD5Hash("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
    // "é" is two UTF-8 bytes, C3 A9: the CRC covers both.
    EXPECT_EQ(crc32(QString::fromUtf8("\xC3\xA9")), 0x0E048D3Eu);
}
