#include "SRVDToolKit/PropertyListFile.h"

#include "platform/PlistVariant.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
} // namespace

TEST(PropertyListFile, WrittenBinaryReadsBackEqual)
{
    TempDir dir;
    const QVariantMap values{{"IsEncrypted", true}, {"Name", QString::fromUtf8("Zoë")}, {"Count", 3},
                             {"List", QVariantList{"a", 2.5}}};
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
    const std::string path = dir.write("a.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>IsEncrypted</key><false/></dict></plist>");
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
    const std::string array = dir.write("array.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    EXPECT_EQ(readFailure(array), "readPropertyListFromFile: path:" + array);
}

TEST(PropertyListFile, FailedWriteKeepsTheOldFileAndReports)
{
    TempDir dir;
    platform::PlistPtr list = platform::variantToPlist(QVariantMap{{"a", 1}});
    ErrorInfo* error = nullptr;
    const std::string intoMissingFolder = dir.file("nope/x.plist");
    EXPECT_FALSE(writePropertyListToFile(intoMissingFolder.c_str(), list.get(), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message().rfind("writePropertyListToFile: ", 0), 0u);
    EXPECT_NE(error->message().find(" path: \"" + intoMissingFolder + "\""), std::string::npos);
    delete error;
    error = nullptr;
    EXPECT_FALSE(writePropertyListToFile(dir.file("x.plist").c_str(), nullptr, &error));
    EXPECT_NE(error, nullptr);
    delete error;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.plist")));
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
