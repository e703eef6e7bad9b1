/*
 * Tests the backup format from single bytes up to whole backups. The lower tests hold manifest
 * records, key wrapping, keybags, file keys and the file cipher against fixed bytes or a round
 * trip. The upper ones extract from, or copy, backups that HandBuiltBackup writes into a temporary
 * folder, mostly once plain and once encrypted. In an encrypted backup the layers depend on each
 * other: the password unlocks the keybag's class keys, a class key unwraps a file's key, and that
 * key decrypts the file's data.
 */
#include "backuptool/AesKeyWrap.h"
#include "backuptool/BackupExtractor.h"
#include "backuptool/BackupStaging.h"
#include "backuptool/FileCipher.h"
#include "backuptool/FileIo.h"
#include "backuptool/FileKey.h"
#include "backuptool/Keybag.h"
#include "backuptool/Mbdb.h"

#include "SRVDToolKit/PropertyListFile.h"

#include "support/HandBuiltBackup.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using namespace backupformat;

namespace {

// Takes two digits at a time; a lone last digit is dropped, so "ABC" gives the single byte 0xAB.
// std::stoi throws when a pair does not start with a hex digit.
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Runs the cipher from one file to another; returns the output, or the error
// prefixed with "error: ".
std::string throughFiles(const testsupport::TempDir& dir, const std::string& input,
                         const std::function<bool(int, int, std::string&)>& transform)
{
    // The names are the same for each call, so a test that calls this repeatedly reuses both
    // files.
    const std::string in = dir.write("in", input);
    const std::string out = dir.file("out");
    const int inFd = ::open(in.c_str(), O_RDONLY);
    // O_TRUNC matters because of that reuse: a 5-byte result written over an earlier long one
    // would otherwise keep the old tail.
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string error;
    const bool ok = transform(inFd, outFd, error);
    ::close(inFd);
    ::close(outFd);
    // The output is read back only on success, so whatever a failed run had already written does
    // not reach the test.
    return ok ? testsupport::TempDir::read(out) : "error: " + error;
}

} // namespace

// The hashed text is the domain and the path joined by a hyphen, here
// "HomeDomain-Library/SMS/sms.db".
TEST(MbdbTest, DataFileNameIsTheSha1OfDomainAndPath)
{
    // The published example of the format.
    EXPECT_EQ(Mbdb::fileNameFor("HomeDomain", "Library/SMS/sms.db"), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
}

TEST(MbdbTest, WritesTheRecordLayoutByteForByteAndReadsItBack)
{
    MbdbRecord record;
    record.domain = "HomeDomain";
    record.path = "a";
    // The length has to be given, as the literal holds NUL bytes and would otherwise end after the
    // first byte. With the "K" the field is 5 bytes long, which is the 00 05 in the expected
    // bytes.
    record.encryptionKey = std::string("\x03\x00\x00\x00", 4) + "K";
    // 0x81A4 is octal 100644: a regular file with permissions 0644. The last check of this test
    // relies on the file type in it.
    record.mode = 0x81A4;
    // All eight bytes differ, so a swapped byte order would show.
    record.inode = 0x0102030405060708ULL;
    record.userId = 501;
    record.groupId = 501;
    record.modificationTime = 1;
    record.accessTime = 2;
    record.creationTime = 3;
    record.size = 300;
    record.protectionClass = 3;
    record.properties = {{"k", "v"}};

    // Numbers are big-endian and each string has a two-byte length before it, so "HomeDomain"
    // follows 00 0A; FF FF in place of a length marks a string that is absent. The size 300
    // appears as 01 2C. The pieces are separate literals because a hex escape takes in every hex
    // digit after it: "\x01" directly followed by "a" would be read as one escape.
    const std::string expected = std::string("mbdb\x05\x00", 6) + std::string("\x00\x0A", 2) + "HomeDomain" +
                                 std::string("\x00\x01", 2) + "a" + "\xFF\xFF" + "\xFF\xFF" +
                                 std::string("\x00\x05\x03\x00\x00\x00", 6) + "K" + "\x81\xA4" +
                                 "\x01\x02\x03\x04\x05\x06\x07\x08" +
                                 std::string("\x00\x00\x01\xF5\x00\x00\x01\xF5", 8) +
                                 std::string("\x00\x00\x00\x01\x00\x00\x00\x02", 8) +
                                 std::string("\x00\x00\x00\x03", 4) +
                                 std::string("\x00\x00\x00\x00\x00\x00\x01\x2C", 8) + "\x03" + "\x01" +
                                 std::string("\x00\x01", 2) + "k" + std::string("\x00\x01", 2) + "v";
    const std::string bytes = Mbdb::serialize({record});
    EXPECT_EQ(bytes, expected);

    std::vector<MbdbRecord> parsed;
    std::string error;
    ASSERT_TRUE(Mbdb::parse(bytes, parsed, error)) << error;
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].path, "a");
    // An absent string has to come back as no value, not as an empty one.
    EXPECT_FALSE(parsed[0].linkTarget.has_value());
    EXPECT_EQ(parsed[0].encryptionKey, record.encryptionKey);
    EXPECT_EQ(parsed[0].inode, record.inode);
    EXPECT_EQ(parsed[0].size, 300u);
    EXPECT_EQ(parsed[0].properties, record.properties);
    EXPECT_TRUE(parsed[0].isRegularFile());
}

// The three inputs are a wrong magic, a last record short of one byte, and a whole record followed
// by a string that claims 5 bytes where 2 are left.
TEST(MbdbTest, RefusesDamagedFiles)
{
    MbdbRecord record;
    record.domain = "D";
    record.path = "p";
    const std::string good = Mbdb::serialize({record});
    for (const std::string& bad :
         {std::string("mbdx\x02\x00", 6), good.substr(0, good.size() - 1), good + std::string("\x00\x05", 2) + "ab"}) {
        std::vector<MbdbRecord> records;
        std::string error;
        EXPECT_FALSE(Mbdb::parse(bad, records, error));
        EXPECT_FALSE(error.empty());
        // In the third input the first record is intact, but it is not handed out either: a failed
        // parse gives no records at all.
        EXPECT_TRUE(records.empty());
    }
}

TEST(AesKeyWrapTest, Rfc3394VectorAndIntegrityCheck)
{
    // RFC 3394 4.6: 256 bits of key data with a 256-bit KEK.
    const std::string kek = fromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    const std::string key = fromHex("00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F");
    // The wrapped form is 40 bytes, 8 more than the key, and those 8 carry the integrity check.
    const std::string wrapped = fromHex(
        "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21");
    EXPECT_EQ(AesKeyWrap::wrap(kek, key), wrapped);
    EXPECT_EQ(AesKeyWrap::unwrap(kek, wrapped), key);

    std::string otherKek = kek;
    // One changed bit in the KEK is enough for the integrity check to fail, so the caller gets no
    // value instead of a wrong key.
    otherKek[0] ^= 1;
    EXPECT_FALSE(AesKeyWrap::unwrap(otherKek, wrapped).has_value());
    // 20 bytes cannot be a wrapped key, whose length is a multiple of 8.
    EXPECT_FALSE(AesKeyWrap::unwrap(kek, wrapped.substr(0, 20)).has_value());
}

TEST(KeybagTest, UnlocksWithThePasswordOnlyAndSurvivesARoundTrip)
{
    ClassKeys created;
    const std::optional<Keybag> keybag = Keybag::create("pass word", 100, created);
    ASSERT_TRUE(keybag);
    EXPECT_EQ(created.size(), 11u);

    std::string error;
    // The unlocking below is done on the parsed copy, so it works only if serialize and parse
    // carry over everything the key derivation and the wrapped class keys need.
    const std::optional<Keybag> parsed = Keybag::parse(keybag->serialize(), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->iterations(), 100u);

    ClassKeys unlocked;
    EXPECT_EQ(parsed->unlock("pass word", unlocked), Keybag::Unlock::Unlocked);
    EXPECT_EQ(unlocked, created);
    // The password differs from the right one only in the case of its last letter.
    EXPECT_EQ(parsed->unlock("pass worD", unlocked), Keybag::Unlock::WrongPassword);
    // An empty password is answered like any other wrong one, not as an error of its own.
    EXPECT_EQ(parsed->unlock("", unlocked), Keybag::Unlock::WrongPassword);

    EXPECT_FALSE(Keybag::parse(keybag->serialize().substr(0, 30), error));
    EXPECT_FALSE(Keybag::parse("", error));
}

TEST(KeybagTest, AnIterationCountNoDeviceUsesIsRefusedAsDamage)
{
    ClassKeys created;
    const std::optional<Keybag> keybag = Keybag::create("pw", 1, created);
    ASSERT_TRUE(keybag);
    // Returns the serialized keybag with only its iteration count replaced, so a refusal can come
    // from nothing but the count.
    auto withIterations = [&](std::uint32_t count) {
        std::string bytes = keybag->serialize();
        // The value starts 8 bytes after the tag's first letter: 4 for "ITER" itself and 4 for the
        // length that follows it.
        const std::size_t at = bytes.find("ITER") + 8;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(count >> (24 - 8 * i));
        return bytes;
    };
    std::string error;
    // The limit itself is still accepted; only counts above it are refused.
    EXPECT_TRUE(Keybag::parse(withIterations(Keybag::kMaxIterations), error)) << error;
    // Unbounded, this count held the password step for some twenty minutes.
    EXPECT_FALSE(Keybag::parse(withIterations(0xFFFFFFFF), error));
    // The message gives the count as an unsigned number: 0xFFFFFFFF is 4294967295, where a signed
    // reading would print -1.
    EXPECT_EQ(error, "BackupKeyBag: an iteration count of 4294967295 is beyond 1000000");
}

TEST(FileKeyTest, ClassPrefixIsLittleEndian)
{
    const std::string classKey(32, 'c');
    const std::string fileKey(32, 'f');
    const std::optional<std::string> field = FileKey::wrap(3, classKey, fileKey);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->substr(0, 4), std::string("\x03\x00\x00\x00", 4));
    // 4 bytes of class prefix and 40 of wrapped key, the 32-byte key having grown by 8.
    EXPECT_EQ(field->size(), 44u);

    std::string error;
    // The prefix chooses the class key from the map, so the caller passes all the keys it has and
    // does not say which one applies.
    EXPECT_EQ(FileKey::unwrap(*field, {{3, classKey}}, error), fileKey);
    // The field asks for class 3 and the map holds only class 4, so there is no key to try.
    EXPECT_FALSE(FileKey::unwrap(*field, {{4, classKey}}, error));
    EXPECT_FALSE(FileKey::unwrap(field->substr(0, 10), {{3, classKey}}, error));
}

TEST(FileCipherTest, DecryptsStripsPaddingAndTruncatesToTheRecordedSize)
{
    testsupport::TempDir dir;
    const std::string key(32, 'k');
    // Spans more than one read chunk.
    std::string plain(FileIo::kChunkSize + 1000, '\0');
    // The pattern repeats only after 256 bytes, so neighbouring cipher blocks differ and a lost or
    // swapped one would be noticed.
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 7);
    const std::string encrypted = throughFiles(
        dir, plain, [&](int in, int out, std::string& e) { return FileCipher::encrypt(in, out, key, e); });
    // Padding adds 1 to 16 bytes, and a full block when the data already ends on a block boundary:
    // 32 bytes become 48, and 33 become 48 too.
    ASSERT_EQ(encrypted.size(), (plain.size() / 16 + 1) * 16);

    const auto decrypt = [&](const std::string& data, std::uint64_t size) {
        return throughFiles(
            dir, data, [&](int in, int out, std::string& e) { return FileCipher::decrypt(in, out, key, size, e); });
    };
    EXPECT_EQ(decrypt(encrypted, plain.size()), plain);
    // A recorded size below what was decrypted cuts the output to that size.
    EXPECT_EQ(decrypt(encrypted, 5), plain.substr(0, 5));
    // Data shorter than its recorded size is an error, not a short result. The rfind from position
    // 0 tests whether the text starts with "error: ".
    EXPECT_EQ(decrypt(encrypted, plain.size() + 1).rfind("error: ", 0), 0u);
    // Without its last 3 bytes the data is no longer a multiple of the 16-byte block.
    EXPECT_EQ(decrypt(encrypted.substr(0, encrypted.size() - 3), plain.size()).rfind("error: ", 0), 0u);
    std::string damagedPadding = encrypted;
    // 20 bytes from the end lies in the block before the last. Under cipher block chaining, a bit
    // changed there flips the same bit in the plaintext of the block after it.
    damagedPadding[damagedPadding.size() - 20] ^= 0x55; // the last block's padding no longer checks out
    EXPECT_EQ(decrypt(damagedPadding, plain.size()).rfind("error: ", 0), 0u);
}

TEST(BackupExtractorTest, SafeRelativePaths)
{
    // "a..b" and ".hidden" pass because dots count only when "." or ".." is a whole path
    // component.
    for (const char* good : {"a", "Library/SMS/sms.db", "a..b/c", ".hidden"})
        EXPECT_TRUE(BackupExtractor::isSafeRelativePath(good)) << good;
    for (const char* bad : {"", "/etc/passwd", "..", "a/../b", "a/..", "./a", "a//b", "a/./b"})
        EXPECT_FALSE(BackupExtractor::isSafeRelativePath(bad)) << bad;
    // The length of 3 keeps the NUL in the string. A system call would stop at it and use the path
    // "a", not the one that was checked.
    EXPECT_FALSE(BackupExtractor::isSafeRelativePath(std::string("a\0b", 3)));
}

TEST(BackupExtractorTest, ReadsAHandBuiltBackup)
{
    for (const std::optional<std::string>& password :
         {std::optional<std::string>(), std::optional<std::string>("pw")}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        testsupport::TempDir dir;
        // The same path stands in two domains with different contents, so the result shows that
        // the domain is respected. The true in a record makes it a directory.
        testsupport::HandBuiltBackup::write(dir.path(), "U",
                                            {{"HomeDomain", "Library", "", true},
                                             {"HomeDomain", "Library/SMS", "", true},
                                             {"HomeDomain", "Library/SMS/sms.db", "database bytes"},
                                             {"HomeDomain", "Library/SMS/empty", ""},
                                             {"MediaDomain", "Library/SMS/sms.db", "other domain"}},
                                            password);
        ::mkdir(dir.file("out").c_str(), 0755);
        // A single file lands directly in the output folder under its last name, without the
        // folders above it.
        const auto result = BackupExtractor::extract(dir.file("U"), "HomeDomain", "Library/SMS/sms.db", dir.file("out"),
                                                     password);
        ASSERT_EQ(result.status, BackupExtractor::Status::Extracted) << result.message;
        EXPECT_EQ(testsupport::TempDir::read(dir.file("out/sms.db")), "database bytes");

        // The trailing slash in "Library/" is accepted. A folder keeps its own name and the tree
        // below it, hence out/Library/SMS/sms.db.
        const auto folder = BackupExtractor::extract(dir.file("U"), "HomeDomain", "Library/", dir.file("out"),
                                                     password);
        ASSERT_EQ(folder.status, BackupExtractor::Status::Extracted) << folder.message;
        EXPECT_EQ(testsupport::TempDir::read(dir.file("out/Library/SMS/sms.db")), "database bytes");
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("out/Library/SMS/empty")));
    }
}

TEST(BackupExtractorTest, RefusesEscapingRecordsAndWritesNothing)
{
    testsupport::TempDir dir;
    // From out/Library two steps up lead to the folder above out, so the second record would end
    // up as "escaped" beside it.
    testsupport::HandBuiltBackup::write(
        dir.path(), "U", {{"HomeDomain", "Library/a", "fine"}, {"HomeDomain", "Library/../../escaped", "bad"}});
    ::mkdir(dir.file("out").c_str(), 0755);
    const auto result = BackupExtractor::extract(dir.file("U"), "HomeDomain", "Library", dir.file("out"), std::nullopt);
    EXPECT_EQ(result.status, BackupExtractor::Status::Failed);
    EXPECT_NE(result.message.find("Library/../../escaped"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("escaped")));
    // The harmless Library/a is absent as well: one bad record stops the extraction with nothing
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/Library")));

    // Here the requested item is what climbs out, not a record in the backup.
    EXPECT_EQ(BackupExtractor::extract(dir.file("U"), "HomeDomain", "../U", dir.file("out"), std::nullopt).status,
              BackupExtractor::Status::Failed);

    // Nor does a restore's extraction of everything follow it.
    const auto all = BackupExtractor::extractAll(dir.file("U"), dir.file("out"), std::nullopt);
    EXPECT_EQ(all.status, BackupExtractor::Status::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir.file("escaped")));
    // extractAll puts a folder named after the domain in between, so the same record would climb
    // only as far as out itself.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/escaped")));
}

TEST(BackupStagingTest, TheCopyLeavesOneEntryOutAndTheBackupAsItWas)
{
    for (const std::optional<std::string>& password :
         {std::optional<std::string>(), std::optional<std::string>("pw")}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        testsupport::TempDir dir;
        testsupport::HandBuiltBackup::write(dir.path(), "U",
                                            {{"HomeDomain", "Library", "", true},
                                             {"HomeDomain", "Library/SMS/sms.db", "messages"},
                                             {"RootDomain", "Library/Caches/locationd/consolidated.db", "where"}},
                                            password);
        // The entry to leave out is named by its data file's name, not by domain and path.
        const std::string entry = Mbdb::fileNameFor("RootDomain", "Library/Caches/locationd/consolidated.db");
        std::string error;
        ASSERT_TRUE(BackupStaging::copyWithout(dir.file("U"), dir.file("staged"), entry, error)) << error;
        // The second call fails because the destination is already there; a copy is not laid over
        // an earlier one.
        EXPECT_FALSE(BackupStaging::copyWithout(dir.file("U"), dir.file("staged"), entry, error));
        ::mkdir(dir.file("out").c_str(), 0755);

        const auto restored = BackupExtractor::extractAll(dir.file("staged"), dir.file("out"), password);
        ASSERT_EQ(restored.status, BackupExtractor::Status::Extracted) << restored.message;
        EXPECT_EQ(testsupport::TempDir::read(dir.file("out/HomeDomain/Library/SMS/sms.db")), "messages");
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("out/HomeDomain/Library")));
        // The entry left out was the only one of RootDomain, so not even that domain's folder
        // appears.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out/RootDomain")));

        ::mkdir(dir.file("original").c_str(), 0755);
        // The entry can still be extracted from the source backup, so leaving it out changed
        // neither that backup's manifest nor its data.
        const auto kept = BackupExtractor::extract(
            dir.file("U"), "RootDomain", "Library/Caches/locationd/consolidated.db", dir.file("original"), password);
        ASSERT_EQ(kept.status, BackupExtractor::Status::Extracted) << kept.message;
        EXPECT_EQ(testsupport::TempDir::read(dir.file("original/consolidated.db")), "where");
    }
}

TEST(BackupExtractorTest, EncryptedBackupWithoutKeybagSaysSo)
{
    testsupport::TempDir dir;
    testsupport::HandBuiltBackup::write(dir.path(), "U", {{"HomeDomain", "Library/a", "secret"}}, std::string("pw"));
    const std::string manifestPath = dir.file("U/Manifest.plist");
    const platform::PlistPtr manifest = SRVD::readPropertyListFromFile(manifestPath.c_str(), nullptr);
    ASSERT_TRUE(manifest);
    // Only the keybag goes; the manifest still says that the backup is encrypted.
    plist_dict_remove_item(manifest.get(), "BackupKeyBag");
    ASSERT_TRUE(SRVD::writePropertyListToFile(manifestPath.c_str(), manifest.get(), nullptr));
    ::mkdir(dir.file("out").c_str(), 0755);
    const auto result = BackupExtractor::extract(dir.file("U"), "HomeDomain", "Library/a", dir.file("out"), "pw");
    EXPECT_EQ(result.status, BackupExtractor::Status::Failed);
    // The password given is the right one, so the answer has to name the missing keybag and not
    // blame the password.
    EXPECT_EQ(result.message, "the backup is encrypted but has no keybag");
}
