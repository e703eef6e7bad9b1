#include "SRVDToolKit/PropertyListFile.h"

#include "platform/PlistVariant.h"
#include "support/FileSizeLimit.h"
#include "support/NulTextPlist.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace SRVD;
using testsupport::TempDir;

namespace {
std::string readFailure(const std::string& path)
{
    ErrorInfo* error = nullptr;
    platform::PlistPtr result = readPropertyListFromFile(path.c_str(), &error);
    EXPECT_EQ(result, nullptr);
    std::unique_ptr<ErrorInfo> owned(error);
    return owned ? owned->message() : "no record";
}

// Writes `list` as a valid binary property list whose objects and offset table
// lie `gap` bytes apart. The gap is a hole in the file, so a list of any size
// costs no disk space.
std::string writeSpreadBinaryList(const std::string& path, plist_t list, std::uint64_t gap)
{
    const std::string bytes = platform::plistToBinary(list);
    constexpr std::size_t kTrailer = 32; // its last 8 bytes: the offset table's position
    std::uint64_t tableOffset = 0;
    for (std::size_t i = bytes.size() - 8; i < bytes.size(); ++i)
        tableOffset = (tableOffset << 8) | static_cast<unsigned char>(bytes[i]);
    std::string tail = bytes.substr(tableOffset, bytes.size() - 8 - tableOffset);
    for (int shift = 56; shift >= 0; shift -= 8)
        tail.push_back(static_cast<char>((tableOffset + gap) >> shift));
    EXPECT_EQ(tail.size(), bytes.size() - tableOffset);
    EXPECT_GE(tail.size(), kTrailer);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(tableOffset));
    out.seekp(static_cast<std::streamoff>(tableOffset + gap));
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    return path;
}
} // namespace

TEST(PropertyListFile, WrittenBinaryReadsBackEqual)
{
    TempDir dir;
    const QVariantMap values{
        {"IsEncrypted", true}, {"Name", QString::fromUtf8("Zoë")}, {"Count", 3}, {"List", QVariantList{"a", 2.5}}};
    platform::PlistPtr list = platform::variantToPlist(values);
    const std::string path = dir.file("Info.plist");
    ASSERT_TRUE(writePropertyListToFile(path.c_str(), list.get(), nullptr));
    EXPECT_EQ(TempDir::read(path).rfind("bplist00", 0), 0u);
    platform::PlistPtr back = readPropertyListFromFile(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(platform::plistToVariant(back.get()).toMap(), values);
    // The result is the caller's to change.
    plist_dict_set_item(back.get(), "Extra", plist_new_bool(1));
}

TEST(PropertyListFile, XmlInputIsReadToo)
{
    TempDir dir;
    const std::string path = dir.write(
        "a.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>IsEncrypted</key><false/></dict></plist>");
    platform::PlistPtr back = readPropertyListFromFile(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(platform::plistBool(back.get(), "IsEncrypted"), false);
}

TEST(PropertyListFile, UnreadableInputGivesNullWithTheRecord)
{
    TempDir dir;
    const std::string empty = dir.write("empty.plist", "");
    EXPECT_EQ(readFailure(empty), "readPropertyListFromFile: path:" + empty);
    EXPECT_EQ(readFailure(dir.file("missing.plist")), "readPropertyListFromFile: path:" + dir.file("missing.plist"));
    EXPECT_EQ(readFailure(dir.path()), "readPropertyListFromFile: path:" + dir.path()); // not a regular file
    const std::string garbage = dir.write("garbage.plist", "this is not a property list");
    EXPECT_EQ(readFailure(garbage), "readPropertyListFromFile: path:" + garbage);
    const std::string array = dir.write(
        "array.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    EXPECT_EQ(readFailure(array), "readPropertyListFromFile: path:" + array);

    // A FIFO without a writer would block a reader that opens it plainly;
    // should that come back, the alarm ends the test instead of the whole run.
    const std::string fifo = dir.file("fifo.plist");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(60);
    EXPECT_EQ(readFailure(fifo), "readPropertyListFromFile: path:" + fifo);
    ::alarm(0);
}

TEST(PropertyListFile, AbsurdlyLargeFilesAreRefusedUnread)
{
    TempDir dir;
    platform::PlistPtr list = platform::variantToPlist(QVariantMap{{"a", "x"}});
    // The same list spread over 1 MiB reads; over 300 MiB it is refused.
    const std::string modest = writeSpreadBinaryList(dir.file("modest.plist"), list.get(), 1 << 20);
    platform::PlistPtr back = readPropertyListFromFile(modest.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(platform::plistString(back.get(), "a"), "x");
    const std::string huge = writeSpreadBinaryList(dir.file("huge.plist"), list.get(), 300ull << 20);
    EXPECT_EQ(readFailure(huge), "readPropertyListFromFile: path:" + huge);
}

TEST(PropertyListFile, FailedWriteKeepsTheOldFileAndReports)
{
    TempDir dir;
    const std::string path = dir.file("x.plist");
    platform::PlistPtr old = platform::variantToPlist(QVariantMap{{"a", 1}});
    ASSERT_TRUE(writePropertyListToFile(path.c_str(), old.get(), nullptr));
    const std::string oldBytes = TempDir::read(path);
    const auto expectReportedFailure = [&](const std::string& target, plist_t list) {
        ErrorInfo* error = nullptr;
        EXPECT_FALSE(writePropertyListToFile(target.c_str(), list, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message().rfind("writePropertyListToFile: ", 0), 0u) << error->message();
        EXPECT_NE(error->message().find(" path: \"" + target + "\""), std::string::npos) << error->message();
        delete error;
    };

    // The disk fills up halfway through the new content.
    platform::PlistPtr bigger = platform::variantToPlist(QVariantMap{{"a", QString(4096, 'x')}});
    {
        testsupport::FileSizeLimit full(oldBytes.size());
        expectReportedFailure(path, bigger.get());
    }
    expectReportedFailure(path, nullptr); // nothing that can be written
    EXPECT_EQ(TempDir::read(path), oldBytes);
    platform::PlistPtr back = readPropertyListFromFile(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(platform::plistToVariant(back.get()).toMap(), (QVariantMap{{"a", 1}}));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

    expectReportedFailure(dir.file("nope/x.plist"), old.get());
}

TEST(PropertyListFile, StringNodesConvertToMallocedUtf8)
{
    platform::PlistPtr node(plist_new_string("Ünïcode"));
    char* text = convertCFStringToCString(node.get(), nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Ünïcode");
    std::free(text);
    platform::PlistPtr number(plist_new_uint(1));
    ErrorInfo* error = nullptr;
    EXPECT_EQ(convertCFStringToCString(number.get(), &error), nullptr);
    EXPECT_NE(error, nullptr);
    delete error;
}

TEST(PropertyListFile, TextHoldingNulBytesIsReadWholeOrRefusedNeverAborts)
{
    platform::PlistPtr made(plist_new_dict());
    plist_dict_set_item(made.get(), "k\u00e9y", plist_new_string("plain"));
    plist_dict_set_item(made.get(), "name", plist_new_string("Caf\u00e9 Bar"));
    TempDir dir;
    const std::string path = dir.write("nul.plist", testsupport::binaryPlistWithNulText(made.get()));

    platform::PlistPtr read = readPropertyListFromFile(path.c_str(), nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(platform::plistHoldsNul(read.get()));
    EXPECT_FALSE(platform::plistHoldsNul(made.get()));
    EXPECT_EQ(platform::plistString(read.get(), "name"), std::string("Caf\0 Bar", 8));
    // The entry whose key holds the NUL is passed over.
    EXPECT_EQ(platform::plistToVariant(read.get()).toMap(), (QVariantMap{{"name", QString::fromUtf8("Caf\0 Bar", 8)}}));

    ErrorInfo* error = nullptr;
    EXPECT_EQ(convertCFStringToCString(plist_dict_get_item(read.get(), "name"), &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), "convertCFStringToCString: the string holds a NUL byte.");
    delete error;
}

TEST(PropertyListFile, TextThatIsNotUtf8IsRefusedBeforeWriting)
{
    TempDir dir;
    const std::string path = dir.file("apps.plist");
    // As an app's name can come from the device: Latin-1 bytes, a cut sequence, a surrogate.
    for (const char* name : {"Caf\xE9", "ab\xE2\x82", "\xED\xA0\x80", "\xC0\xAF"}) {
        platform::PlistPtr text(plist_new_dict());
        plist_dict_set_item(text.get(), "BundleName", plist_new_string(name));
        platform::PlistPtr key(plist_new_dict());
        plist_dict_set_item(key.get(), name, plist_new_string("v"));
        for (plist_t list : {text.get(), key.get()}) {
            ErrorInfo* error = nullptr;
            EXPECT_FALSE(writePropertyListToFile(path.c_str(), list, &error)) << name;
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->message(),
                      "writePropertyListToFile: a text of the property list is not valid UTF-8 path: \"" + path + "\"");
            delete error;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    platform::PlistPtr fine(plist_new_dict());
    plist_dict_set_item(fine.get(), "BundleName", plist_new_string("Caf\u00e9 \U0001F600"));
    ASSERT_TRUE(writePropertyListToFile(path.c_str(), fine.get(), nullptr));
    platform::PlistPtr back = readPropertyListFromFile(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(platform::plistString(back.get(), "BundleName"), "Caf\u00e9 \U0001F600");
}
