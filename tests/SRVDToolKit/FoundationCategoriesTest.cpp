/*
 * Exercises the helpers for collections, files and strings through their return values. The file
 * tests build a small tree in a temporary directory of their own, change modes and inode flags
 * there and read them back. Missing paths are asked for as well, since each function has its own
 * way to report them: 0, a null string, or a failed result with an error object.
 */
#include "SRVDToolKit/CollectionFunctions.h"
#include "SRVDToolKit/FileManagerFunctions.h"
#include "SRVDToolKit/StringFunctions.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

using namespace SRVD;
using testsupport::TempDir;

TEST(CollectionFunctions, FilterShuffleAndLookUp)
{
    // The predicate answers 2 for the number 3, which would pass a plain truth test, so the result
    // shows that the answer is compared with 1. Predicates returning bool work because true
    // converts to 1.
    const QList<int> numbers{1, 2, 3, 4, 5, 6};
    // Only an answer of exactly 1 keeps an element.
    EXPECT_EQ(filteredArrayUsingBlock(numbers, [](int n) { return n % 2 == 0 ? 1 : (n == 3 ? 2 : 0); }),
              (QList<int>{2, 4, 6}));
    EXPECT_TRUE(filteredArrayUsingBlock(QList<int>(), [](int) { return true; }).isEmpty());

    // The order itself isn't checked, as a shuffle may happen to return the original one. Equal
    // size and equal sorted contents show that no element was lost or doubled.
    QList<int> shuffled = randomArray(numbers);
    EXPECT_EQ(shuffled.size(), numbers.size());
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, numbers);

    const QMap<QString, int> ages{{"a", 10}, {"b", 20}, {"c", 30}};
    EXPECT_EQ(filteredDictionaryUsingBlock(ages, [](int age) { return age >= 20; }),
              (QMap<QString, int>{{"b", 20}, {"c", 30}}));
    EXPECT_TRUE(hasKey(ages, QString("a")));
    EXPECT_FALSE(hasKey(ages, QString("z")));
}

TEST(FileManagerFunctions, CountsAndPermissions)
{
    TempDir dir;
    const std::string file = dir.write("file", "x");
    dir.write("folder/sub/one", "1");
    // With "one" this puts eleven files two levels down, so a count that descended into subfolders
    // would differ clearly from the 2 expected below.
    for (int i = 0; i < 10; ++i)
        dir.write("folder/sub/f" + std::to_string(i), "x");
    dir.write("folder/.hidden", "");

    EXPECT_EQ(numberOfFilesInDirectory(QString::fromStdString(dir.path())), 2u);         // file, folder
    EXPECT_EQ(numberOfFilesInDirectory(QString::fromStdString(dir.file("folder"))), 2u); // sub, .hidden
    EXPECT_EQ(numberOfFilesInDirectory(QString::fromStdString(file)), 0u);
    EXPECT_EQ(numberOfFilesInDirectory(QString::fromStdString(dir.file("missing"))), 0u);

    struct Case {
        mode_t mode;
        std::uint64_t octal;
        const char* text;
    };
    // The number carries octal digits in decimal notation, so mode 0644 reads 644. With the
    // set-user-ID bit, 04755 is expected as 3955, which is 39 * 100 + 5 * 10 + 5, where 39 is
    // octal 047. The text shows the nine permission bits and has no sign of that extra bit.
    for (const Case& c : {Case{0644, 644, "rw-r--r--"}, Case{0754, 754, "rwxr-xr--"}, Case{04755, 3955, "rwxr-xr-x"}}) {
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        EXPECT_EQ(octalPermissionsForItemAtPath(QString::fromStdString(file)), c.octal);
        EXPECT_EQ(humanReadablePermissionsForItemAtPath(QString::fromStdString(file)), c.text);
    }
    EXPECT_EQ(octalPermissionsForItemAtPath(QString::fromStdString(dir.file("missing"))), 0u);
    EXPECT_TRUE(humanReadablePermissionsForItemAtPath(QString::fromStdString(dir.file("missing"))).isNull());
}

TEST(FileManagerFunctions, Flags)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.write("file", "x"));
    ErrorInfo* error = nullptr;
    EXPECT_FALSE(flagsOfItemAtPath(QString::fromStdString(dir.file("missing")), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), -1);
    // The caller owns the error object. The pointer is cleared before its next use so that the
    // second check can't pass on the old address.
    delete error;
    error = nullptr;
    EXPECT_FALSE(setFlagsOfItemAtPath({}, QString::fromStdString(dir.file("missing")), &error));
    // Ownership is taken before the assertion, which leaves the test on failure and would
    // otherwise leak the object.
    std::unique_ptr<ErrorInfo> owned(error);
    ASSERT_NE(error, nullptr);

    const std::optional<QVariantMap> flags = flagsOfItemAtPath(file, nullptr);
    if (!flags)
        GTEST_SKIP() << "the file system keeps no inode flags";
    // The map holds all eight keys whether or not a flag is set, so a cleared flag reads false
    // instead of being absent.
    EXPECT_EQ(flags->size(), 8);
    EXPECT_FALSE(flags->value(SRVDFileFlagNoDump).toBool());
    EXPECT_TRUE(setFlagsOfItemAtPath({}, file, nullptr)); // rewrites them unchanged
    // The owner may set no-dump; an absent key keeps its flag.
    ASSERT_TRUE(setFlagsOfItemAtPath({{SRVDFileFlagNoDump, 1}}, file, nullptr));
    // This call names another flag only; no-dump, set just before, must survive it.
    ASSERT_TRUE(setFlagsOfItemAtPath({{SRVDFileFlagHidden, 0}}, file, nullptr));
    EXPECT_TRUE(flagsOfItemAtPath(file, nullptr)->value(SRVDFileFlagNoDump).toBool());
    ASSERT_TRUE(setFlagsOfItemAtPath({{SRVDFileFlagNoDump, 0}}, file, nullptr));
    EXPECT_FALSE(flagsOfItemAtPath(file, nullptr)->value(SRVDFileFlagNoDump).toBool());
}

TEST(StringFunctions, CaseInsensitiveEqualityAndUrlEncoding)
{
    EXPECT_TRUE(isEqualToStringIgnoringCase("AbC", "aBc"));
    EXPECT_FALSE(isEqualToStringIgnoringCase("abc", "abd"));

    struct Case {
        QString text;
        const char* encoded;
    };
    // A space becomes "+", letters, digits and "-._~" stay, and other characters are escaped byte
    // by byte from UTF-8, so "é" turns into %C3%A9.
    for (const Case& c : {Case{QString::fromUtf8("a é/b"), "a+%C3%A9%2Fb"}, Case{"Az09.-_~", "Az09.-_~"},
                          Case{"&=%+<", "%26%3D%25%2B%3C"}, Case{"", ""}}) {
        EXPECT_EQ(URLEncodedString(c.text), QString::fromLatin1(c.encoded));
    }
    // The length is given because the data contains a zero byte; the result ends in front of that
    // byte.
    EXPECT_EQ(URLEncodedString(QByteArray("ab\0cd", 5)), QByteArray("ab"));
}
