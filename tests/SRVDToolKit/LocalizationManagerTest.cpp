/*
 * Checks how a text is looked up for a class and how the language is chosen. Tables are written as
 * property lists into a temporary directory, a StringsTables picks one language folder there, and
 * a LocalizationManager asks its tables in a fixed order until one has the key. Since most tables
 * translate "key" to their own name, the answer reveals which table was reached first. A further
 * test reads the shipped tables, and the last one runs lookups from several threads at once.
 */
#include "SRVDToolKit/LocalizationManager.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/PlistVariant.h"
#include "support/TempDir.h"

#include <QDir>
#include <QObject>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using SRVD::LocalizationManager;
using SRVD::StringsTables;
using testsupport::TempDir;

// This class and the two after it give the lookup a real inheritance chain: LeafController,
// BaseController, QObject, with OtherController beside it. Each needs Q_OBJECT, because otherwise
// its staticMetaObject would be the inherited one and carry the name of the base class. As they
// are defined in a source file, the generated .moc file has to be included at the end.
class BaseController : public QObject {
    Q_OBJECT
};
class LeafController : public BaseController {
    Q_OBJECT
};
class OtherController : public QObject {
    Q_OBJECT
};

namespace {
// Every table translates "key" to its own name, so an answer tells which table won.
void writeTable(const TempDir& dir, const std::string& language, const std::string& table, const QVariantMap& entries)
{
    // The node is owned by this pointer, and get() only lends it to the XML writer.
    platform::PlistPtr node = platform::variantToPlist(entries);
    dir.write("strings/" + language + ".lproj/" + table + ".plist", platform::plistToXml(node.get()));
}

// Holds a manager over English tables that are all written before it is created. The directory is
// declared first and so destroyed last, which keeps the files in place for as long as the manager
// exists.
struct Fixture {
    TempDir dir;
    std::unique_ptr<LocalizationManager> manager;

    explicit Fixture(const std::vector<std::string>& tables)
    {
        for (const std::string& table : tables)
            writeTable(dir, "en", table, {{"key", QString::fromStdString(table)}});
        manager = std::make_unique<LocalizationManager>(
            std::make_shared<StringsTables>(QString::fromStdString(dir.file("strings")), QStringList{"en"}));
    }
    QString ask(const QMetaObject* cls) const { return manager->localizedStringForClass(cls, "key"); }
};
} // namespace

TEST(LocalizationManager, ClassThenBaseClassesThenLabelsThenTheKey)
{
    struct Row {
        std::vector<std::string> tables;
        QString answer;
    };
    // Each row removes the table that won the row before, so the next place in the search has to
    // answer. With no table left, the key itself comes back.
    const Row rows[] = {
        {{"LeafController", "BaseController", "Labels"}, "LeafController"},
        {{"BaseController", "Labels"}, "BaseController"},
        {{"QObject", "Labels"}, "QObject"}, // the root class is asked too
        {{"Labels"}, "Labels"},
        {{}, "key"},
    };
    for (const Row& row : rows) {
        Fixture f(row.tables);
        EXPECT_EQ(f.ask(&LeafController::staticMetaObject), row.answer);
    }
    Fixture f({"Labels"});
    EXPECT_EQ(f.ask(nullptr), "Labels"); // no class: the walk is skipped
}

TEST(LocalizationManager, RegisteredTablesAtEachSearchOrder)
{
    // "Reg" is registered for LeafController at `order` and "Def" is a default
    // table; each row writes only the tables listed.
    struct Row {
        std::vector<std::string> tables;
        int order;
        QString answer;
        const char* why;
    };
    // Together the rows fix this sequence: order 3, the class's own table, order 2, the tables of
    // the base classes up to QObject, order 1, the default tables, "Labels", order 0, and finally
    // the key. For example, with "Reg" at order 2 and both class tables present, LeafController
    // answers; without its own table, "Reg" comes before BaseController.
    const Row rows[] = {
        {{"Reg", "LeafController", "BaseController", "Labels"}, 3, "Reg", "order 3 before the class's own table"},
        {{"Reg", "LeafController", "BaseController"}, 2, "LeafController", "the own table before order 2"},
        {{"Reg", "BaseController"}, 2, "Reg", "order 2 before the base class's table"},
        {{"Reg", "LeafController"}, 1, "LeafController", "order 1 after the own table"},
        {{"Reg", "BaseController", "Labels"}, 1, "BaseController", "order 1 after the base class's table"},
        {{"Reg", "QObject"}, 1, "QObject", "order 1 after the root class's table"},
        {{"Reg", "Def", "Labels"}, 1, "Reg", "order 1 before the default tables"},
        {{"Reg", "Def", "Labels"}, 0, "Def", "order 0 after the default tables"},
        {{"Reg", "Labels"}, 0, "Labels", "order 0 after \"Labels\""},
        {{"Reg"}, 0, "Reg", "order 0 before the key"},
    };
    const QMetaObject* leaf = &LeafController::staticMetaObject;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Fixture f(row.tables);
        // "Def" is registered for every row but written only for some, so a registered table that
        // doesn't exist must be passed over without ending the search.
        f.manager->addDefaultLocalizationTable("Def");
        f.manager->addLocalizationTable("Reg", leaf, row.order);
        EXPECT_EQ(f.ask(leaf), row.answer);
    }

    Fixture defaults({"Def", "Def2", "Labels"});
    // Added against the order in which the tables were written, so the answer can only come from
    // the order of registration.
    defaults.manager->addDefaultLocalizationTable("Def2");
    defaults.manager->addDefaultLocalizationTable("Def");
    EXPECT_EQ(defaults.ask(leaf), "Def2"); // in the order added, before "Labels"
    Fixture byDefault({"Reg", "Labels"});
    byDefault.manager->addLocalizationTable("Reg", leaf); // order 0 when none is given
    EXPECT_EQ(byDefault.ask(leaf), "Labels");
}

TEST(LocalizationManager, RegistrationsBelongToTheirClassOnly)
{
    Fixture f({"Reg"});
    // The walk for LeafController asks the table named after its base class, but not the tables
    // registered for that base class, so even order 3 has no effect there.
    f.manager->addLocalizationTable("Reg", &BaseController::staticMetaObject, 3);
    EXPECT_EQ(f.ask(&LeafController::staticMetaObject), "key");
    EXPECT_EQ(f.ask(&BaseController::staticMetaObject), "Reg");
    EXPECT_EQ(f.ask(&OtherController::staticMetaObject), "key");
}

TEST(LocalizationManager, IdentityTranslationEndsTheSearch)
{
    TempDir dir;
    // The translation equals the key, so comparing the answer with the key can't tell a hit from a
    // miss. The search has to stop at the entry found; if it went on, "Labels" would answer, as it
    // does for OtherController.
    writeTable(dir, "en", "LeafController", {{"key", "key"}});
    writeTable(dir, "en", "Labels", {{"key", "Labels"}});
    LocalizationManager manager(
        std::make_shared<StringsTables>(QString::fromStdString(dir.file("strings")), QStringList{"en"}));
    EXPECT_EQ(manager.localizedStringForClass(&LeafController::staticMetaObject, "key"), "key");
    EXPECT_EQ(manager.localizedStringForClass(&OtherController::staticMetaObject, "key"), "Labels");
}

TEST(StringsTables, LanguageIsTheFirstPreferredOneThatExists)
{
    TempDir dir;
    writeTable(dir, "en", "Labels", {{"Yes", "Yes"}});
    writeTable(dir, "de", "Labels", {{"Yes", "Ja"}});
    const QString root = QString::fromStdString(dir.file("strings"));
    // "fr-FR" has no folder and is skipped. "de-AT" has none of its own either but falls back to
    // "de", which wins over the later "en".
    EXPECT_EQ(StringsTables(root, {"fr-FR", "de-AT", "en"}).language(), "de");
    EXPECT_EQ(StringsTables(root, {"fr-FR"}).language(), "en");
    EXPECT_EQ(StringsTables(root, {"de-AT"}).lookup("Labels", "Yes"), "Ja");
    // The name points to a table that exists in the English folder, so the empty result shows that
    // a table name can't lead out of the chosen language.
    EXPECT_EQ(StringsTables(root, {"de"}).lookup("../en.lproj/Labels", "Yes"), std::nullopt);
}

TEST(StringsTables, EnglishNeedsNoTableAndComesFirstWhenPreferred)
{
    TempDir dir;
    // No English folder is written here. English still counts as available, which is why {"fr",
    // "en", "de"} gives "en" although only German has a table.
    writeTable(dir, "de", "Labels", {{"Yes", "Ja"}});
    const QString root = QString::fromStdString(dir.file("strings"));
    struct Row {
        QStringList preferred;
        QString language;
    };
    const Row rows[] = {
        {{"en-US", "de"}, "en"}, {{"C"}, "en"}, {{}, "en"}, {{"fr", "en", "de"}, "en"}, {{"de-CH", "en"}, "de"},
    };
    for (const Row& row : rows) {
        const StringsTables tables(root, row.preferred);
        EXPECT_EQ(tables.language(), row.language) << row.preferred.join(',').toStdString();
        // In English the lookup finds nothing, and a manager would then fall back to the key,
        // which is already the English text.
        EXPECT_EQ(tables.lookup("Labels", "Yes"), row.language == "de" ? std::optional<QString>("Ja") : std::nullopt);
    }
}

TEST(StringsTables, ShippedTablesTranslateToGermanAndLeaveEnglishAsItIs)
{
    const QString root = QString::fromStdString(platform::Paths::resource("strings"));
    // Every shipped table is a dictionary of texts: anything else would be ignored unseen.
    const QDir rootDir(root);
    // Counted because the loops would pass without checking anything if the folder were empty or
    // not found.
    int tables = 0;
    for (const QString& language : rootDir.entryList({"*.lproj"}, QDir::Dirs)) {
        for (const QFileInfo& file : QDir(rootDir.filePath(language)).entryInfoList({"*.plist"}, QDir::Files)) {
            SCOPED_TRACE(file.filePath().toStdString());
            std::string bytes;
            ASSERT_TRUE(platform::readWholeFile(file.filePath().toStdString(), bytes, 1 << 20));
            const platform::PlistPtr node = platform::parsePlist(bytes);
            // A fatal assertion, since the node is used right below and must not be null there.
            ASSERT_NE(node, nullptr);
            const QVariant table = platform::plistToVariant(node.get());
            ASSERT_EQ(table.typeId(), QMetaType::QVariantMap);
            for (const QVariant& text : table.toMap())
                EXPECT_EQ(text.typeId(), QMetaType::QString);
            ++tables;
        }
    }
    EXPECT_GT(tables, 0);

    const LocalizationManager german(std::make_shared<StringsTables>(root, QStringList{"de-DE", "en"}));
    const LocalizationManager english(std::make_shared<StringsTables>(root, QStringList{"en-GB", "de"}));
    const QMetaObject* cls = &OtherController::staticMetaObject;
    // "OK" is the same in both languages, so the other four pairs are the ones that prove the
    // German table is in use.
    const std::pair<QString, QString> words[] = {
        {"OK", "OK"}, {"Cancel", "Abbrechen"}, {"Yes", "Ja"}, {"No", "Nein"}, {"Apply to all", "Auf alle anwenden"},
    };
    for (const auto& [key, translation] : words) {
        EXPECT_EQ(german.localizedStringForClass(cls, key), translation);
        EXPECT_EQ(english.localizedStringForClass(cls, key), key);
    }
}

TEST(LocalizationManager, LookupsFromManyThreadsAgree)
{
    // LeafController has no table of its own, so each lookup goes past a missing table before it
    // finds the one of the base class. No lookup is made before the threads start, so the first
    // ones can run at the same time.
    Fixture f({"BaseController", "Labels"});
    std::vector<std::thread> threads;
    // Eight threads add to this counter, hence the atomic. It is read after all of them have been
    // joined, which must also happen before the captured locals go away.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (f.ask(&LeafController::staticMetaObject) != "BaseController")
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

#include "LocalizationManagerTest.moc"
