#include "SRVDToolKit/StringBridge.h"
#include "SRVDToolKit/TextEncodingConverter.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <clocale>
#include <memory>

using namespace SRVD;

namespace {
constexpr std::uint64_t kUTF8 = 4, kLatin1 = 5, kUTF16LE = 0x94000100;

// Restores the default byte-string encoding after a test changed it.
struct DefaultEncoding {
    explicit DefaultEncoding(std::uint64_t encoding) { StringBridge::setDefaultCPPStringEncoding(encoding); }
    ~DefaultEncoding() { StringBridge::setDefaultCPPStringEncoding(kUTF8); }
};
} // namespace

TEST(StringBridge, ConvertsInTheChosenEncodings)
{
    const QString text = QString::fromUtf8("né");
    const std::string utf8 = "n\xC3\xA9", latin1 = "n\xE9";
    EXPECT_EQ(StringBridge::defaultCPPStringEncoding(), kUTF8);
    EXPECT_EQ(StringBridge::stringWithCPPString(utf8), text);
    EXPECT_EQ(StringBridge(text).cppStringUsingEncoding(kLatin1), latin1);
    EXPECT_EQ(StringBridge::stringWithCPPString(latin1, kLatin1), text);
    EXPECT_EQ(StringBridge::stringWithCPPString(std::string("ab\0cd", 5)), "ab");        // ends at the NUL
    EXPECT_TRUE(StringBridge::stringWithCPPString("\xFF").isNull());                     // not UTF-8
    EXPECT_EQ(StringBridge(QString::fromUtf8("€")).cppStringUsingEncoding(kLatin1), ""); // not expressible

    // The C library's encoding follows the locale, not the setting.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(defaultCStringEncoding(), 1u);
    EXPECT_TRUE(StringBridge::initWithCPPString(utf8).isNull());
    EXPECT_EQ(StringBridge::initWithCPPString("plain"), "plain");
    EXPECT_EQ(StringBridge(text).cppString(), "");
    if (std::setlocale(LC_ALL, "C.UTF-8")) {
        EXPECT_EQ(StringBridge::initWithCPPString(utf8), text);
        EXPECT_EQ(StringBridge(text).cppString(), utf8);
        std::setlocale(LC_ALL, "C");
    }

    const DefaultEncoding latin(kLatin1);
    EXPECT_EQ(StringBridge::defaultCPPStringEncoding(), kLatin1);
    EXPECT_EQ(StringBridge::stringWithCPPString(latin1), text);
    EXPECT_EQ(StringBridge("a").cppStringByAppendingString(QString::fromUtf8("é")), "a\xE9");
    EXPECT_EQ(StringBridge("a").stringByAppendingCPPString("\xE9"), QString::fromUtf8("aé"));
    EXPECT_TRUE(StringBridge(text).isEqualToCPPString(latin1));
}

TEST(StringBridge, ResultShapeOperations)
{
    struct Case {
        std::string result;
        const char* expected;
    };
    const StringBridge path("/tmp/dir/file.tar.gz");
    const StringBridge words(" hello wORLD ");
    const QString home = QDir::homePath();
    const Case cases[] = {
        {StringBridge("ab").cppStringByPaddingToLength(6, "xyz", 1), "abyzxy"},
        {StringBridge("abcdef").cppStringByPaddingToLength(3, "x", 0), "abc"},
        {words.cppStringByTrimmingCharactersInSet(" "), "hello wORLD"},
        {StringBridge("abcdef").cppSubstringFromIndex(4), "ef"},
        {StringBridge("abcdef").cppSubstringToIndex(2), "ab"},
        {StringBridge("abcdef").cppSubstringWithRange({1, 3}), "bcd"},
        {StringBridge("a-b-c").cppStringByReplacingOccurrencesOfString("-", "+"), "a+b+c"},
        {StringBridge("A-a-A").cppStringByReplacingOccurrencesOfString("a", "x", CaseInsensitiveSearch, {1, 4}),
         "A-x-x"},
        {StringBridge("abcdef").cppStringByReplacingCharactersInRange({1, 2}, "XY"), "aXYdef"},
        {StringBridge(QString::fromUtf8("Éa"))
             .cppStringByFoldingWithOptions(CaseInsensitiveSearch | DiacriticInsensitiveSearch, QLocale::c()),
         "ea"},
        {StringBridge("Prefix-1").commonCPPPrefixWithString("PREfab", CaseInsensitiveSearch), "Pref"},
        {words.capitalizedCPPString(), " Hello World "},
        {words.lowercaseCPPString(), " hello world "},
        {words.uppercaseCPPString(), " HELLO WORLD "},
        {StringBridge(QString::fromUtf8("é")).decomposedCPPStringWithCanonicalMapping(), "e\xCC\x81"},
        {StringBridge(QString::fromUtf8("e\u0301")).precomposedCPPStringWithCanonicalMapping(), "\xC3\xA9"},
        {StringBridge(QString::fromUtf8("ﬁ")).decomposedCPPStringWithCompatibilityMapping(), "fi"},
        {StringBridge(QString::fromUtf8("ﬁ")).precomposedCPPStringWithCompatibilityMapping(), "fi"},
        {path.lastPathComponentAsCPPString(), "file.tar.gz"},
        {StringBridge("/tmp/dir/").lastPathComponentAsCPPString(), "dir"},
        {StringBridge("/").lastPathComponentAsCPPString(), "/"},
        {path.pathExtensionAsCPPString(), "gz"},
        {StringBridge("/tmp/.hidden").pathExtensionAsCPPString(), ""},
        {path.cppStringByDeletingLastPathComponent(), "/tmp/dir"},
        {StringBridge("/tmp").cppStringByDeletingLastPathComponent(), "/"},
        {StringBridge("file").cppStringByDeletingLastPathComponent(), ""},
        {path.cppStringByDeletingPathExtension(), "/tmp/dir/file.tar"},
        {StringBridge("/tmp/").cppStringByAppendingPathComponent("/x/"), "/tmp/x"},
        {StringBridge("").cppStringByAppendingPathComponent("x"), "x"},
        {StringBridge("/tmp/a/").cppStringByAppendingPathExtension("txt"), "/tmp/a.txt"},
        {StringBridge("/a/./b/../c").cppStringByStandardizingPath(), "/a/c"},
        {StringBridge(home + "/x").cppStringByAbbreviatingWithTildeInPath(), "~/x"},
        {StringBridge("a b/é").cppStringByAddingPercentEscapesUsingEncoding(kUTF8), "a%20b/%C3%A9"},
        {StringBridge("a%20b%E9").cppStringByReplacingPercentEscapesUsingEncoding(kLatin1), "a b\xC3\xA9"},
        {StringBridge("a%zz").cppStringByReplacingPercentEscapesUsingEncoding(kUTF8), ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;
    EXPECT_EQ(StringBridge("~/x").cppStringByExpandingTildeInPath(), (home + "/x").toStdString());
    testsupport::TempDir dir;
    const std::string target = dir.write("target", "");
    ASSERT_EQ(::symlink(target.c_str(), dir.file("link").c_str()), 0);
    EXPECT_EQ(StringBridge(QString::fromStdString(dir.file("link"))).cppStringByResolvingSymlinksInPath(),
              QFileInfo(QString::fromStdString(target)).canonicalFilePath().toStdString());
}

TEST(StringBridge, ArgumentShapeOperations)
{
    const StringBridge text("Hello, World, hello");
    EXPECT_EQ(text.componentsSeparatedByCPPString(", "), (QStringList{"Hello", "World", "hello"}));
    EXPECT_EQ(text.rangeOfCPPString("hello"), (StringRange{14, 5}));
    EXPECT_EQ(text.rangeOfCPPString("hello", CaseInsensitiveSearch), (StringRange{0, 5}));
    EXPECT_EQ(text.rangeOfCPPString("hello", CaseInsensitiveSearch | BackwardsSearch), (StringRange{14, 5}));
    EXPECT_EQ(text.rangeOfCPPString("World", AnchoredSearch), (StringRange{StringRange::notFound, 0}));
    EXPECT_EQ(text.rangeOfCPPString("o", 0, {5, 10}), (StringRange{8, 1}));
    EXPECT_EQ(text.rangeOfCPPString("o", 0, {5, 10}, nullptr), (StringRange{8, 1}));
    EXPECT_EQ(text.stringByReplacingOccurrencesOfString("l", std::string("L")), "HeLLo, WorLd, heLLo");
    EXPECT_EQ(text.stringByReplacingOccurrencesOfCPPString("l", QString("L")), "HeLLo, WorLd, heLLo");
    EXPECT_EQ(text.stringByReplacingOccurrencesOfCPPString("hello", std::string("bye"), CaseInsensitiveSearch, {0, 19}),
              "bye, World, bye");
    EXPECT_EQ(text.stringByReplacingOccurrencesOfCPPString("hello", QString("bye"), AnchoredSearch | BackwardsSearch,
                                                           {0, 19}),
              "Hello, World, bye");
    EXPECT_EQ(text.stringByReplacingOccurrencesOfString("o", std::string("0"), 0, {0, 5}), "Hell0, World, hello");
    EXPECT_EQ(text.stringByReplacingOccurrencesOfCPPString("o", std::string("0")), "Hell0, W0rld, hell0");
    EXPECT_EQ(text.stringByReplacingCharactersInRange({0, 5}, "Bye"), "Bye, World, hello");
    EXPECT_EQ(StringBridge("ab").stringByPaddingToLength(4, std::string("-"), 0), "ab--");

    struct Compare {
        int result;
        int expected;
    };
    const Compare compares[] = {
        {StringBridge("abc").compareWithCPPString("abd"), -1},
        {StringBridge("abc").compareWithCPPString("ABC"), 1},
        {StringBridge("abc").caseInsensitiveCompareWithCPPString("ABC"), 0},
        {StringBridge("file10").compareWithCPPString("file9", NumericSearch), 1},
        {StringBridge("file10").localizedStandardCompareWithCPPString("FILE9"), 1},
        {StringBridge("xabcx").compareWithCPPString("abc", 0, {1, 3}), 0},
        {StringBridge("xABCx").compareWithCPPString("abc", CaseInsensitiveSearch, {1, 3}, nullptr), 0},
        {StringBridge("a").localizedCompareWithCPPString("b"), -1},
        {StringBridge("a").localizedCaseInsensitiveCompareWithCPPString("A"), 0},
    };
    for (std::size_t i = 0; i < std::size(compares); ++i)
        EXPECT_EQ(compares[i].result, compares[i].expected) << "compare " << i;

    EXPECT_TRUE(text.hasCPPStringPrefix("Hello"));
    EXPECT_TRUE(text.hasCPPStringSuffix("hello"));
    EXPECT_FALSE(text.hasCPPStringSuffix("Hello"));
    EXPECT_EQ(text.commonPrefixWithCPPString("HELLO there", CaseInsensitiveSearch), "Hello");
    const QString joined = StringBridge("/tmp").cppStringByAppendingCPPPathComponent("x");
    EXPECT_EQ(joined, "/tmp/x");
    EXPECT_EQ(StringBridge("/tmp/a").stringByAppendingCPPPathExtension("txt"), "/tmp/a.txt");
}

TEST(StringBridge, ReadsFiles)
{
    testsupport::TempDir dir;
    const QString utf8File = QString::fromStdString(dir.write("utf8.txt", "n\xC3\xA9"));
    const QString utf16File = QString::fromStdString(dir.write("utf16.txt", std::string("\xFF\xFEn\0\xE9\0", 6)));
    EXPECT_EQ(StringBridge::cppStringWithContentsOfFile(utf8File, kUTF8, nullptr), "n\xC3\xA9");
    EXPECT_EQ(StringBridge::cppStringWithContentsOfURL(QUrl::fromLocalFile(utf8File), kLatin1, nullptr), "n\xC3\xA9");

    std::uint64_t used = 0;
    EXPECT_EQ(StringBridge::cppStringWithContentsOfFile(utf8File, &used, nullptr), "n\xC3\xA9");
    EXPECT_EQ(used, kUTF8);
    // UTF-16 text holds NUL bytes, so its byte string ends early: the detected
    // encoding is what matters.
    StringBridge::cppStringWithContentsOfURL(QUrl::fromLocalFile(utf16File), &used, nullptr);
    EXPECT_EQ(used, 10u);
    EXPECT_EQ(decodeText(std::string("n\0\xE9\0", 4), kUTF16LE), QString::fromUtf8("né"));

    for (const auto& read : std::initializer_list<std::function<std::string(ErrorInfo**)>>{
             [&](ErrorInfo** e) {
                 return StringBridge::cppStringWithContentsOfFile(QString::fromStdString(dir.file("missing")), kUTF8,
                                                                  e);
             },
             [&](ErrorInfo** e) {
                 return StringBridge::cppStringWithContentsOfFile(QString::fromStdString(dir.file("missing")), &used,
                                                                  e);
             },
             [&](ErrorInfo** e) {
                 return StringBridge::cppStringWithContentsOfURL(QUrl("http://example.invalid/x"), kUTF8, e);
             },
             [&](ErrorInfo** e) {
                 return StringBridge::cppStringWithContentsOfFile(QString::fromStdString(dir.write("bad", "\xFF\xFF")),
                                                                  kUTF8, e);
             },
         }) {
        ErrorInfo* error = nullptr;
        EXPECT_EQ(read(&error), "");
        std::unique_ptr<ErrorInfo> owned(error);
        EXPECT_NE(error, nullptr);
    }
}
