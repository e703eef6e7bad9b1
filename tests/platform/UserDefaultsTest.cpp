#include "platform/UserDefaults.h"
#include "platform/Plist.h"

#include "support/FileSizeLimit.h"
#include "support/NulTextPlist.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using platform::UserDefaults;
using testsupport::TempDir;

TEST(UserDefaults, ValuesOfEveryKindSurviveARestart)
{
    TempDir dir;
    const std::string file = dir.file("Quenbar.plist");
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    {
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.setBool("showLeftPane", true));
        EXPECT_TRUE(defaults.setInteger("negative", -5));
        EXPECT_TRUE(defaults.setDouble("split", 212.5));
        EXPECT_TRUE(defaults.setString("name", QString::fromUtf8("Jörg's iPhone")));
        EXPECT_TRUE(defaults.setObject("when", when));
        EXPECT_TRUE(defaults.setObject("lastPosition", QVariantMap{{"path", "/DCIM"}, {"rows", QVariantList{1, 2}}}));
    }
    UserDefaults reread(file);
    EXPECT_TRUE(reread.boolForKey("showLeftPane"));
    EXPECT_EQ(reread.integerForKey("negative"), -5);
    EXPECT_DOUBLE_EQ(reread.doubleForKey("split"), 212.5);
    EXPECT_EQ(reread.stringForKey("name"), QString::fromUtf8("Jörg's iPhone"));
    EXPECT_EQ(reread.objectForKey("when").toDateTime(), when);
    const QVariantMap position = reread.dictionaryForKey("lastPosition");
    EXPECT_EQ(position.value("path").toString(), "/DCIM");
    EXPECT_EQ(position.value("rows").toList().size(), 2);
    // A value of another type reads as absent.
    EXPECT_TRUE(reread.arrayForKey("name").isEmpty());
    EXPECT_TRUE(reread.stringForKey("lastPosition").isEmpty());
}

TEST(UserDefaults, FactoryValuesFillOnlyAbsentKeys)
{
    TempDir dir;
    UserDefaults defaults(dir.file("d.plist"));
    defaults.setBool("autoBackup", true);
    EXPECT_TRUE(defaults.registerFactoryValues({{"autoBackup", false}, {"showHiddenFiles", false}}));
    EXPECT_TRUE(defaults.boolForKey("autoBackup"));
    EXPECT_TRUE(defaults.hasKey("showHiddenFiles"));
    EXPECT_TRUE(defaults.removeObjectForKey("autoBackup"));
    EXPECT_FALSE(UserDefaults(dir.file("d.plist")).hasKey("autoBackup"));
}

TEST(UserDefaults, AFailedWriteIsReportedAndTheOldFileStays)
{
    TempDir dir;
    const std::string file = dir.file("d.plist");
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.setString("a", "1"));
    const std::string before = TempDir::read(file);
    bool written;
    {
        testsupport::FileSizeLimit full(before.size() - 1);
        written = defaults.setString("a", QString(500, 'x'));
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(defaults.lastError().isEmpty());
    EXPECT_EQ(TempDir::read(file), before);
    EXPECT_EQ(defaults.stringForKey("a"), QString(500, 'x')); // still held for this run
}

TEST(UserDefaults, AValueWithoutAQtFormIsWrittenBackAsItWas)
{
    TempDir dir;
    const std::string file = dir.file("d.plist");
    {
        platform::PlistPtr root(plist_new_dict());
        plist_dict_set_item(root.get(), "name", plist_new_string("kept"));
        plist_dict_set_item(root.get(), "ref", plist_new_uid(7));
        platform::PlistPtr list(plist_new_array());
        plist_array_append_item(list.get(), plist_new_uid(8));
        plist_dict_set_item(root.get(), "refs", list.release());
        std::ofstream(file, std::ios::binary) << platform::plistToBinary(root.get());
    }
    {
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.lastError().isEmpty());
        EXPECT_TRUE(defaults.hasKey("ref"));
        EXPECT_TRUE(defaults.setBool("b", true)) << defaults.lastError().toStdString();
    }
    UserDefaults reread(file);
    EXPECT_TRUE(reread.startupProblem().isEmpty()) << reread.startupProblem().toStdString();
    EXPECT_EQ(reread.stringForKey("name"), "kept");
    EXPECT_TRUE(reread.boolForKey("b"));
    EXPECT_TRUE(reread.hasKey("ref"));
    EXPECT_TRUE(reread.hasKey("refs"));
    const platform::PlistPtr written = platform::parsePlist(TempDir::read(file));
    ASSERT_TRUE(written);
    // The text form writes a UID as its {"CF$UID": n} dictionary.
    uint64_t uid = 0;
    plist_t ref = plist_dict_get_item(written.get(), "ref");
    if (plist_get_node_type(ref) == PLIST_UID)
        plist_get_uid_val(ref, &uid);
    else
        plist_get_uint_val(plist_dict_get_item(ref, "CF$UID"), &uid);
    EXPECT_EQ(uid, 7u);

    // A new value replaces it; removing it removes it.
    EXPECT_TRUE(reread.setString("ref", "plain"));
    EXPECT_TRUE(reread.removeObjectForKey("refs"));
    UserDefaults last(file);
    EXPECT_EQ(last.stringForKey("ref"), "plain");
    EXPECT_FALSE(last.hasKey("refs"));
    EXPECT_EQ(last.stringForKey("name"), "kept");
}

namespace {
// The same value to the byte in both forms: the binary one tells a UID from
// a dictionary and keeps fractions of a second, the text one keeps a text
// past a NUL.
bool sameBytes(plist_t a, plist_t b)
{
    return a && b && platform::plistToXml(a) == platform::plistToXml(b) &&
           platform::plistToBinary(a) == platform::plistToBinary(b);
}
} // namespace

TEST(UserDefaults, ValuesReadAreWrittenBackToTheByte)
{
    platform::PlistPtr binary(plist_new_dict());
    plist_dict_set_item(binary.get(), "name", plist_new_string("kept"));
    plist_dict_set_item(binary.get(), "ref", plist_new_uid(7));
    platform::PlistPtr refs(plist_new_array());
    plist_array_append_item(refs.get(), plist_new_uid(8));
    plist_dict_set_item(binary.get(), "refs", refs.release());
    plist_dict_set_item(binary.get(), "when", plist_new_date(700000000, 250000));
    plist_dict_set_item(binary.get(), "exactly", plist_new_date(700000000, 123456));
    platform::PlistPtr text(plist_new_dict());
    plist_dict_set_item(text.get(),
                        "\xFF"
                        "a",
                        plist_new_string("first"));
    plist_dict_set_item(text.get(),
                        "\xFE"
                        "a",
                        plist_new_string("second"));
    plist_dict_set_item(text.get(), "latin1", plist_new_string("caf\xE9"));
    plist_dict_set_item(text.get(), "name", plist_new_string("kept"));
    platform::PlistPtr nul(plist_new_dict());
    plist_dict_set_item(nul.get(), "nul",
                        plist_new_string("before\xC3\xA9"
                                         "after")); // "é" becomes a NUL
    plist_dict_set_item(nul.get(), "name", plist_new_string("kept"));
    // No form writes a text past its NUL: that file is kept aside as it was.
    const struct {
        const char* what;
        std::string bytes;
        const char* cut;
    } cases[] = {
        {"binary", platform::plistToBinary(binary.get()), ""},
        {"text", platform::plistToXml(text.get()), ""},
        {"binary with a NUL in a text", testsupport::binaryPlistWithNulText(nul.get()), "nul"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir.file("d.plist");
        std::ofstream(file, std::ios::binary) << c.bytes;
        const platform::PlistPtr read = platform::parsePlist(c.bytes);
        ASSERT_TRUE(read) << c.what;
        {
            UserDefaults defaults(file);
            EXPECT_EQ(defaults.stringForKey("name"), "kept") << c.what;
            EXPECT_TRUE(defaults.setBool("changed", true)) << c.what;
        }
        const platform::PlistPtr written = platform::parsePlist(TempDir::read(file));
        ASSERT_TRUE(written) << c.what;
        EXPECT_EQ(plist_dict_get_size(written.get()), plist_dict_get_size(read.get()) + 1) << c.what;
        platform::forEachDictItem(read.get(), [&](const std::string& key, plist_t value) {
            if (key != c.cut) {
                EXPECT_TRUE(sameBytes(value, plist_dict_get_item(written.get(), key.c_str()))) << c.what << ": " << key;
            }
        });
        EXPECT_EQ(std::filesystem::exists(file + ".damaged"), *c.cut != '\0') << c.what;
        if (*c.cut) {
            EXPECT_EQ(TempDir::read(file + ".damaged"), c.bytes);
        }
        UserDefaults reread(file);
        EXPECT_TRUE(reread.startupProblem().isEmpty()) << c.what;
        EXPECT_TRUE(reread.boolForKey("changed")) << c.what;
        EXPECT_EQ(reread.stringForKey("name"), "kept") << c.what;
    }
}

TEST(UserDefaults, OnlyAMissingFileIsAFirstRun)
{
    TempDir dir;
    UserDefaults fresh(dir.file("d.plist"));
    EXPECT_TRUE(fresh.lastError().isEmpty());
    EXPECT_TRUE(fresh.setString("a", "1"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("d.plist.damaged")));

    // Whatever else is found at the path is set aside whole, never written over.
    struct Row {
        const char* what;
        std::function<void(const std::string&)> make;
        bool onlyWithoutRoot = false; // permissions do not stop root
    };
    const Row rows[] = {
        {"damaged", [](const std::string& path) { std::ofstream(path) << "<plist><dict><key>x"; }},
        {"a folder",
         [](const std::string& path) {
             std::filesystem::create_directory(path);
             std::ofstream(path + "/inside") << "kept";
         }},
        {"too large",
         [](const std::string& path) {
             std::ofstream(path) << "<plist><dict/></plist>";
             std::filesystem::resize_file(path, 65 * 1024 * 1024); // sparse
         }},
        {"unreadable",
         [](const std::string& path) {
             std::ofstream(path) << "<plist><dict><key>x</key><true/></dict></plist>";
             ::chmod(path.c_str(), 0);
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.onlyWithoutRoot && ::geteuid() == 0)
            continue;
        TempDir rowDir;
        const std::string file = rowDir.file("d.plist");
        row.make(file);
        const auto kind = std::filesystem::symlink_status(file).type();
        const auto size = kind == std::filesystem::file_type::regular ? std::filesystem::file_size(file) : 0;
        UserDefaults defaults(file);
        EXPECT_FALSE(defaults.hasKey("x"));
        EXPECT_NE(defaults.lastError().indexOf("set aside"), -1) << defaults.lastError().toStdString();
        // Told once, at start-up, with the place of the old file.
        EXPECT_NE(defaults.startupProblem().indexOf(QString::fromStdString(file + ".damaged")), -1)
            << defaults.startupProblem().toStdString();
        EXPECT_TRUE(defaults.setString("a", "1"));
        EXPECT_EQ(UserDefaults(file).stringForKey("a"), "1");
        const std::string aside = file + ".damaged";
        ASSERT_EQ(std::filesystem::symlink_status(aside).type(), kind);
        if (kind == std::filesystem::file_type::regular)
            EXPECT_EQ(std::filesystem::file_size(aside), size);
        else
            EXPECT_EQ(TempDir::read(aside + "/inside"), "kept");
    }
}

TEST(UserDefaults, EarlierDamagedFilesAreKeptAndWithoutAFreeNameNothingIsWritten)
{
    TempDir dir;
    const std::string file = dir.write("d.plist", "second");
    dir.write("d.plist.damaged", "first");
    UserDefaults defaults(file);
    EXPECT_EQ(TempDir::read(file + ".damaged"), "first");
    EXPECT_EQ(TempDir::read(file + ".damaged-2"), "second");

    // Every name for setting aside is taken: the file stays and is not written.
    dir.write("d.plist", "third");
    for (int i = 3; i <= 100; ++i)
        dir.write("d.plist.damaged-" + std::to_string(i), "older");
    UserDefaults stuck(file);
    EXPECT_FALSE(stuck.setString("a", "1"));
    EXPECT_FALSE(stuck.registerFactoryValues({{"b", true}}));
    EXPECT_NE(stuck.lastError().indexOf("could not be set aside"), -1) << stuck.lastError().toStdString();
    EXPECT_EQ(stuck.stringForKey("a"), "1"); // held for this run
    EXPECT_EQ(TempDir::read(file), "third");
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    TempDir dir;
    UserDefaults defaults(dir.file("d.plist"));
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                defaults.setInteger(QString("k%1_%2").arg(t).arg(i), i);
        });
    for (auto& thread : threads)
        thread.join();
    UserDefaults reread(dir.file("d.plist"));
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reread.integerForKey(QString("k%1_24").arg(t)), 24);
}
