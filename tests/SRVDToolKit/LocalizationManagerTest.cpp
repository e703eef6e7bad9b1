#include "SRVDToolKit/LocalizationManager.h"

#include "platform/PlistVariant.h"
#include "support/TempDir.h"

#include <QObject>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using SRVD::LocalizationManager;
using SRVD::StringsTables;
using testsupport::TempDir;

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
void writeTable(const TempDir& dir, const std::string& language, const std::string& table,
                const QVariantMap& entries)
{
    platform::PlistPtr node = platform::variantToPlist(entries);
    dir.write("strings/" + language + ".lproj/" + table + ".plist", platform::plistToXml(node.get()));
}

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
    struct Row { std::vector<std::string> tables; QString answer; };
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
    Fixture f({"LeafController", "BaseController", "Labels", "Reg", "Def"});
    const QMetaObject* leaf = &LeafController::staticMetaObject;

    f.manager->addLocalizationTable("Reg", leaf, 3);
    EXPECT_EQ(f.ask(leaf), "Reg"); // before the class's own table

    Fixture order2({"BaseController", "Reg"});
    order2.manager->addLocalizationTable("Reg", leaf, 2);
    EXPECT_EQ(order2.ask(leaf), "Reg"); // after the class's table, before the base class's

    Fixture order1({"Reg", "Def", "Labels"});
    order1.manager->addDefaultLocalizationTable("Def");
    order1.manager->addLocalizationTable("Reg", leaf, 1);
    EXPECT_EQ(order1.ask(leaf), "Reg"); // before the default tables

    Fixture order0({"Reg", "Labels"});
    order0.manager->addLocalizationTable("Reg", leaf); // order 0: after "Labels"
    EXPECT_EQ(order0.ask(leaf), "Labels");
    Fixture order0Only({"Reg"});
    order0Only.manager->addLocalizationTable("Reg", leaf);
    EXPECT_EQ(order0Only.ask(leaf), "Reg");

    Fixture defaults({"Def", "Labels"});
    defaults.manager->addDefaultLocalizationTable("Def");
    EXPECT_EQ(defaults.ask(leaf), "Def"); // defaults come before "Labels"
}

TEST(LocalizationManager, RegistrationsBelongToTheirClassOnly)
{
    Fixture f({"Reg"});
    f.manager->addLocalizationTable("Reg", &BaseController::staticMetaObject, 3);
    EXPECT_EQ(f.ask(&LeafController::staticMetaObject), "key");
    EXPECT_EQ(f.ask(&BaseController::staticMetaObject), "Reg");
    EXPECT_EQ(f.ask(&OtherController::staticMetaObject), "key");
}

TEST(LocalizationManager, IdentityTranslationEndsTheSearch)
{
    TempDir dir;
    writeTable(dir, "en", "LeafController", {{"key", "key"}});
    writeTable(dir, "en", "Labels", {{"key", "Labels"}});
    LocalizationManager manager(std::make_shared<StringsTables>(QString::fromStdString(dir.file("strings")), QStringList{"en"}));
    EXPECT_EQ(manager.localizedStringForClass(&LeafController::staticMetaObject, "key"), "key");
    EXPECT_EQ(manager.localizedStringForClass(&OtherController::staticMetaObject, "key"), "Labels");
}

TEST(StringsTables, LanguageIsTheFirstPreferredOneThatExists)
{
    TempDir dir;
    writeTable(dir, "en", "Labels", {{"Yes", "Yes"}});
    writeTable(dir, "de", "Labels", {{"Yes", "Ja"}});
    const QString root = QString::fromStdString(dir.file("strings"));
    EXPECT_EQ(StringsTables(root, {"fr-FR", "de-AT", "en"}).language(), "de");
    EXPECT_EQ(StringsTables(root, {"fr-FR"}).language(), "en");
    EXPECT_EQ(StringsTables(root, {"de-AT"}).lookup("Labels", "Yes"), "Ja");
    EXPECT_EQ(StringsTables(root, {"de"}).lookup("../en.lproj/Labels", "Yes"), std::nullopt);
}

TEST(LocalizationManager, LookupsFromManyThreadsAgree)
{
    Fixture f({"BaseController", "Labels"});
    std::vector<std::thread> threads;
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
