#include "platform/UserDefaults.h"

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <filesystem>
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

TEST(UserDefaults, ADamagedFileIsSetAsideNotOverwritten)
{
    TempDir dir;
    const std::string file = dir.write("d.plist", "<plist><dict><key>x");
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.hasKey("x"));
    EXPECT_FALSE(defaults.lastError().isEmpty());
    EXPECT_EQ(TempDir::read(file + ".damaged"), "<plist><dict><key>x");
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    TempDir dir;
    UserDefaults defaults(dir.file("d.plist"));
    std::vector<std::thread> threads;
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
