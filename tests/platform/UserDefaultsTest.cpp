#include "platform/UserDefaults.h"
#include "platform/Plist.h"

#include "support/FileSizeLimit.h"
#include "support/NulTextPlist.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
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

// The same value: dictionaries key by key in any order (a value held as
// Qt's is written back from a sorted map), the rest to the byte.
bool sameValue(plist_t a, plist_t b)
{
    if (!a || !b || plist_get_node_type(a) != plist_get_node_type(b))
        return false;
    if (plist_get_node_type(a) == PLIST_DICT) {
        bool same = plist_dict_get_size(a) == plist_dict_get_size(b);
        platform::forEachDictItem(a, [&](const std::string& key, plist_t value) {
            same = same && sameValue(value, plist_dict_get_item(b, key.c_str()));
        });
        return same;
    }
    if (plist_get_node_type(a) == PLIST_ARRAY) {
        bool same = plist_array_get_size(a) == plist_array_get_size(b);
        for (uint32_t i = 0; same && i < plist_array_get_size(a); ++i)
            same = sameValue(plist_array_get_item(a, i), plist_array_get_item(b, i));
        return same;
    }
    return sameBytes(a, b);
}

bool isBinary(const std::string& bytes)
{
    return bytes.rfind("bplist00", 0) == 0;
}

bool isWellFormedXml(const std::string& bytes)
{
    QXmlStreamReader reader(QByteArray::fromStdString(bytes));
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// `bytes` with each of `raw`'s texts in place of the same text with "~" for
// its last byte: a binary list holding texts that are not UTF-8, which no
// writer makes.
std::string withRawTexts(std::string bytes, const std::vector<std::string>& raw)
{
    for (const std::string& text : raw) {
        const std::string placeholder = text.substr(0, text.size() - 1) + "~";
        for (std::size_t at = bytes.find(placeholder); at != std::string::npos; at = bytes.find(placeholder, at + 1))
            bytes.replace(at, placeholder.size(), text);
    }
    return bytes;
}

// What the program makes of a settings file over two starts: the first reads
// it and changes one value, the next reads what was written. Checks that
// nothing is set aside, that the file keeps its form and reads back (as XML
// too, in the text form), that each value read is written back as it was or
// has a line for the error log, and that the next start holds every value the
// first held. Returns the keys left out ("\0" for those whose key holds a NUL).
std::set<std::string> startChangeAndStartAgain(const std::string& bytes)
{
    TempDir dir;
    const std::string file = dir.file("d.plist");
    std::ofstream(file, std::ios::binary) << bytes;
    const platform::PlistPtr read = platform::parsePlist(bytes);
    std::set<std::string> leftOut;
    if (!read) {
        ADD_FAILURE() << "the file made does not parse";
        return leftOut;
    }
    std::vector<QString> lines;
    QVariantMap held;
    {
        UserDefaults defaults(file);
        defaults.setProblemReporter([&lines](const QString& line) { lines.push_back(line); });
        EXPECT_TRUE(defaults.startupProblem().isEmpty()) << defaults.startupProblem().toStdString();
        EXPECT_TRUE(defaults.setBool("changed", true)) << defaults.lastError().toStdString();
        held = defaults.dictionaryRepresentation();
    }
    EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
    const std::string written = TempDir::read(file);
    EXPECT_EQ(isBinary(written), isBinary(bytes));
    if (!isBinary(written)) {
        EXPECT_TRUE(isWellFormedXml(written)) << written;
    }
    const platform::PlistPtr back = platform::parsePlist(written);
    if (!back) {
        ADD_FAILURE() << "what was written does not parse";
        return leftOut;
    }
    std::set<std::string> keysWritten;
    platform::forEachDictItem(back.get(), [&](const std::string& key, plist_t value) {
        keysWritten.insert(key);
        if (key != "changed") {
            EXPECT_TRUE(sameValue(plist_dict_get_item(read.get(), key.c_str()), value)) << key;
        }
    });
    EXPECT_EQ(plist_dict_get_size(back.get()), keysWritten.size()); // no key with a NUL
    const auto told = [&lines](const QString& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); });
    };
    std::size_t entries = 0;
    platform::forEachDictItem(read.get(), [&](const std::string& key, plist_t) {
        ++entries;
        if (!keysWritten.count(key)) {
            leftOut.insert(key);
            EXPECT_TRUE(told('"' + QString::fromStdString(key) + '"')) << key;
        }
    });
    if (entries != plist_dict_get_size(read.get())) {
        leftOut.insert(std::string(1, '\0'));
        EXPECT_TRUE(told("NUL character was left out") || told("NUL character were left out"));
    }
    EXPECT_EQ(lines.size(), leftOut.size());

    UserDefaults again(file);
    EXPECT_TRUE(again.startupProblem().isEmpty()) << again.startupProblem().toStdString();
    EXPECT_EQ(again.dictionaryRepresentation(), held);
    return leftOut;
}
} // namespace

// A binary file holding a text that was not UTF-8 was written back as XML
// holding the raw byte, which other readers refuse; with a UID beside it, the
// file was set aside at start; and where one change wrote a binary file that
// could not hold both, every setting was lost at the next start. A key holding
// a NUL was cut short and took the place of another.
TEST(UserDefaults, EveryFileReadIsWrittenBackInItsFormSoThatItReadsBackAsItIs)
{
    const auto dict = [](std::initializer_list<std::pair<const char*, plist_t>> entries) {
        platform::PlistPtr root(plist_new_dict());
        plist_dict_set_item(root.get(), "name", plist_new_string("kept"));
        for (const auto& [key, value] : entries)
            plist_dict_set_item(root.get(), key, value);
        return root;
    };
    const auto binary = [](const platform::PlistPtr& root) { return platform::plistToBinary(root.get()); };
    const auto text = [](const platform::PlistPtr& root) { return platform::plistToXml(root.get()); };
    const auto refs = [] {
        plist_t list = plist_new_array();
        plist_array_append_item(list, plist_new_uid(8));
        return list;
    };
    const auto everyKind = [] {
        plist_t kinds = plist_new_dict();
        plist_dict_set_item(kinds, "number", plist_new_uint(uint64_t(-5)));
        plist_dict_set_item(kinds, "real", plist_new_real(212.5));
        plist_dict_set_item(kinds, "when", plist_new_date(700000000, 0));
        plist_dict_set_item(kinds, "data", plist_new_data("\0\1", 2));
        plist_dict_set_item(kinds, "list", plist_new_array());
        return kinds;
    };
    const std::string notUtf8 = "abc\xE9";
    const std::string nul = std::string(1, '\0');
    // "é" turns into a NUL in binaryPlistWithNulText.
    const struct {
        const char* what;
        std::string bytes;
        std::set<std::string> leftOut;
    } rows[] = {
        {"binary, a text not UTF-8",
         withRawTexts(binary(dict({{"text", plist_new_string("abc~")}})), {notUtf8}),
         {"text"}},
        {"binary, UIDs and a date to the microsecond",
         binary(dict({{"ref", plist_new_uid(7)}, {"refs", refs()}, {"exactly", plist_new_date(700000000, 123456)}})),
         {}},
        {"binary, a UID and a text not UTF-8",
         withRawTexts(binary(dict({{"ref", plist_new_uid(7)}, {"text", plist_new_string("abc~")}})), {notUtf8}),
         {"text"}},
        {"binary, a NUL in a key beside the key it is cut to",
         testsupport::binaryPlistWithNulText(
             dict({{"a", plist_new_string("first")}, {"a\xC3\xA9", plist_new_string("second")}}).get()),
         {nul}},
        {"binary, a NUL in a key, alone",
         testsupport::binaryPlistWithNulText(dict({{"a\xC3\xA9", plist_new_string("second")}}).get()),
         {nul}},
        {"binary, a NUL in a text",
         testsupport::binaryPlistWithNulText(dict({{"nul", plist_new_string("before\xC3\xA9"
                                                                            "after")}})
                                                 .get()),
         {"nul"}},
        {"binary, values of every kind", binary(dict({{"kinds", everyKind()}})), {}},
        {"text, a text not UTF-8", text(dict({{"latin1", plist_new_string("caf\xE9")}})), {"latin1"}},
        {"text, a key not UTF-8",
         text(dict({{"\xFF"
                     "a",
                     plist_new_string("first")}})),
         {"\xFF"
          "a"}},
        {"text, a control character", text(dict({{"bell", plist_new_string("ding\a")}})), {"bell"}},
        {"text, a UID, read as its dictionary", text(dict({{"ref", plist_new_uid(7)}})), {}},
        {"text, values of every kind", text(dict({{"kinds", everyKind()}})), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(startChangeAndStartAgain(row.bytes), row.leftOut);
    }
}

// Settings files made at random with what crafted or foreign files hold, in
// either form: 220 of 258 such files lost every setting at the next start or
// were set aside.
TEST(UserDefaults, GeneratedFilesAreWrittenBackSoThatTheyReadBackAsTheyAre)
{
    std::mt19937 random(4604);
    for (int file = 0; file < 200; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        const bool binary = random() % 2 == 0;
        std::vector<std::string> raw;
        int made = 0;
        // A value, at most `depth` containers deep.
        const std::function<plist_t(int)> value = [&](int depth) -> plist_t {
            const std::string id = std::to_string(made++);
            switch (random() % (depth > 0 ? 13 : 11)) {
            case 0: return plist_new_bool(random() % 2);
            case 1: return plist_new_uint(uint64_t(std::int64_t(random()) - (1 << 30)));
            case 2: return plist_new_real(double(random()) / 7);
            case 3: return plist_new_string(("text " + id + " \xC3\xBC\xE6\x97\xA5").c_str());
            case 4:
                if (!binary)
                    return plist_new_string(("raw " + id + "\xE9").c_str());
                raw.push_back("raw " + id + "\xE9");
                return plist_new_string(("raw " + id + "~").c_str());
            case 5: return plist_new_string(("bell " + id + "\a").c_str());
            case 6: return plist_new_string(("nul " + id + "\xC3\xA9 after").c_str());
            case 7: return plist_new_date(int32_t(random() % 1000000000), int32_t(random() % 2 ? 0 : 250000));
            case 8: return plist_new_uid(random() % 100);
            case 9: return plist_new_data(id.data(), id.size());
            case 10: return plist_new_string("");
            case 11: {
                plist_t list = plist_new_array();
                for (unsigned i = random() % 4; i > 0; --i)
                    plist_array_append_item(list, value(depth - 1));
                return list;
            }
            default: {
                plist_t nested = plist_new_dict();
                for (unsigned i = random() % 4; i > 0; --i)
                    plist_dict_set_item(nested, ("n" + std::to_string(made++)).c_str(), value(depth - 1));
                return nested;
            }
            }
        };
        platform::PlistPtr root(plist_new_dict());
        for (unsigned i = 1 + random() % 8; i > 0; --i) {
            std::string key = "key " + std::to_string(made++);
            switch (random() % 5) {
            case 0: key += " \xC3\xBC"; break;
            case 1: key += " \xC3\xA9"; break; // a NUL in a binary file
            case 2:
                if (binary)
                    raw.push_back(key + "\xFF");
                key += binary ? "~" : "\xFF";
                break;
            default: break;
            }
            plist_dict_set_item(root.get(), key.c_str(), value(2));
        }
        startChangeAndStartAgain(binary ? withRawTexts(testsupport::binaryPlistWithNulText(root.get()), raw)
                                        : platform::plistToXml(root.get()));
    }
}

// A value the file's form cannot hold as it is was written all the same: a
// control character into XML that other readers refuse, a key cut at its NUL
// onto another key. Such a value is refused and the file stays as it was.
TEST(UserDefaults, AValueTheFilesFormCannotHoldIsRefusedAndTheFileStays)
{
    const QDateTime withMilliseconds = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    const QString keyWithNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const struct {
        const char* what;
        bool binary;
        QString key;
        QVariant value;
        bool stored;
    } rows[] = {
        {"text, a control character", false, "bell", QStringLiteral("ding\a"), false},
        {"text, a date to the millisecond", false, "when", withMilliseconds, false},
        {"binary, a date to the millisecond", true, "when", withMilliseconds, true},
        {"text, a key with a NUL", false, keyWithNul, true, false},
        {"binary, a key with a NUL", true, keyWithNul, true, false},
        {"binary, a key with a NUL inside", true, "map", QVariantMap{{keyWithNul, 1}, {"a", 2}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string file = dir.file("d.plist");
        platform::PlistPtr root(plist_new_dict());
        plist_dict_set_item(root.get(), "name", plist_new_string("kept"));
        std::ofstream(file, std::ios::binary)
            << (row.binary ? platform::plistToBinary(root.get()) : platform::plistToXml(root.get()));
        const std::string before = TempDir::read(file);
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.setObject(row.key, row.value), row.stored);
        if (row.stored) {
            EXPECT_EQ(UserDefaults(file).objectForKey(row.key), row.value);
        } else {
            EXPECT_NE(defaults.lastError().indexOf("cannot be stored"), -1) << defaults.lastError().toStdString();
            EXPECT_FALSE(defaults.hasKey(row.key));
            EXPECT_EQ(TempDir::read(file), before);
        }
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
