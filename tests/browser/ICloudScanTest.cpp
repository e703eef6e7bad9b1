/*
 * Checks how iCloud folders on disk are matched with a cached list of apps. A folder name is
 * turned into a bundle identifier, looked up in the cache, and becomes an app if the entry has a
 * name. The scan hands problems back through an error pointer, while the manager on top of it
 * keeps one app for each identifier and writes failures to the log. Everything happens inside a
 * temporary folder, and the log is read after the dispatcher has run its pending work.
 */
#include "browser/ICloudScan.h"
#include "browser/QBiCloudManager.h"

#include "support/ManualDispatcher.h"
#include "support/TempDir.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/PlistVariant.h"
#include "platform/UserDefaults.h"
#include "uibase/QBLogsManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// The scan is given the "Mobile Documents" folder itself, whereas the manager is given the home
// folder above "Library". The layout under "home" serves both.
class ICloudScanTest : public ::testing::Test {
protected:
    ICloudScanTest()
    {
        folders.cacheFolder = temp.file("cache");
        folders.mobileDocumentsFolder = temp.file("home/Library/Mobile Documents");
    }

    void writeCache(const QVariantMap& apps)
    {
        // The empty file brings the cache folder into being; the property list then replaces it.
        temp.write("cache/apps_cache.plist", "");
        platform::PlistPtr node = platform::variantToPlist(apps);
        ASSERT_TRUE(
            SRVD::writePropertyListToFile((folders.cacheFolder + "/apps_cache.plist").c_str(), node.get(), nullptr));
    }
    void addFolder(const std::string& name)
    {
        // The file inside makes both the app's folder and its "Documents" folder exist.
        temp.write("home/Library/Mobile Documents/" + name + "/Documents/a", "x");
    }

    static QVariantMap app(const char* name) { return {{QStringLiteral("BundleName"), QString::fromUtf8(name)}}; }

    testsupport::TempDir temp;
    iCloudScanFolders folders;
};

TEST_F(ICloudScanTest, FolderNamesGiveBundleIdentifiers)
{
    // A prefix counts when the first "~" follows exactly ten characters. "ABCDE12345~" is cut off,
    // while "ABCDEFGHIJK" has eleven characters and stays part of the identifier.
    const std::pair<const char*, const char*> cases[] = {
        {"ABCDE12345~com~foo~bar", "com.foo.bar"}, // prefix, "~" for "."
        {"com~foo", "com.foo"},                    // no prefix: converted whole
        {"abc~com~x", "abc.com.x"},                // first "~" elsewhere: kept
        {"ABCDEFGHIJK~com~x", "ABCDEFGHIJK.com.x"},
        {"plain", "plain"},
    };
    for (const auto& [name, identifier] : cases)
        EXPECT_EQ(iCloudBundleIdentifierOfFolder(name), identifier) << name;
}

TEST_F(ICloudScanTest, ListsTheFoldersOfCachedAppsOnly)
{
    writeCache({{"com.foo.bar", app("Foo Bar")}, {"com.hidden", app("Hidden")}, {"com.nameless", QVariantMap{}}});
    addFolder("ABCDE12345~com~foo~bar");
    // The dot and nine characters make a ten-character prefix, so the name would give
    // "com.hidden", which is cached. Only the leading dot keeps it out.
    addFolder(".ABCDE1234~com~hidden");   // hidden
    addFolder("com~hidden~not");          // not in the cache
    // This gives "com.nameless", which is cached, but its entry is an empty map.
    addFolder("XYZXYZXYZX~com~nameless"); // no "BundleName"
    SRVD::ErrorInfo* error = nullptr;
    const std::vector<iCloudAppEntry> apps = getICloudApps(folders, &error);
    EXPECT_EQ(error, nullptr);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].bundleId(), "com.foo.bar");
    EXPECT_EQ(apps[0].bundleName(), "Foo Bar");
    // The documents path keeps the name as found; the icon uses the identifier.
    EXPECT_EQ(apps[0].documentFolderPath(), folders.mobileDocumentsFolder + "/ABCDE12345~com~foo~bar/Documents");
    EXPECT_EQ(apps[0].iconPath(), folders.cacheFolder + "/com.foo.bar.png");
    EXPECT_TRUE(hasICloudApps(folders));
}

TEST_F(ICloudScanTest, NoCacheOrNoFolderIsSilentAndAnUnreadableFolderIsAnError)
{
    // The folder is there but no cache has been written yet.
    addFolder("com~foo");
    SRVD::ErrorInfo* error = nullptr;
    EXPECT_TRUE(getICloudApps(folders, &error).empty());
    EXPECT_EQ(error, nullptr);

    writeCache({{"com.foo", app("Foo")}});
    // Now the cache is there and the folder is missing, which is just as silent.
    folders.mobileDocumentsFolder = temp.file("nowhere/Mobile Documents");
    EXPECT_TRUE(getICloudApps(folders, &error).empty());
    EXPECT_EQ(error, nullptr);

    // Something exists at the path but cannot be opened as a folder. That is what separates an
    // error from having no iCloud at all.
    folders.mobileDocumentsFolder = temp.write("file/Mobile Documents", "not a folder");
    EXPECT_TRUE(getICloudApps(folders, &error).empty());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), "Get Apps: Error opening folder \"" + folders.mobileDocumentsFolder + "\"");
    // The error belongs to the caller.
    delete error;
    EXPECT_FALSE(hasICloudApps(folders));
}

TEST_F(ICloudScanTest, TheManagerKeepsOneAppPerIdentifierAndLogsFailures)
{
    testsupport::ManualDispatcher dispatcher;
    platform::UserDefaults defaults(temp.file("Quenbar.plist"));
    QBLogsManager logs{defaults, dispatcher, nullptr, QString::fromStdString(temp.file("logs")), "1.0", "12"};
    writeCache({{"com.foo", app("Foo")}});
    addFolder("AAAAAAAAAA~com~foo");
    // Both folders give "com.foo". The later one replaces the earlier, as the documents path below
    // shows, and the list of apps shrinks to one along with the dictionary.
    addFolder("com~foo"); // later in name order
    QBiCloudManager manager(QString::fromStdString(folders.cacheFolder), QString::fromStdString(temp.file("home")),
                            logs);
    manager.getApps();
    ASSERT_EQ(manager.iCloudAppDic().size(), 1);
    const QBiCloudApp foo = manager.iCloudAppDic().value(QStringLiteral("com.foo"));
    EXPECT_EQ(foo.bundleName, QStringLiteral("Foo"));
    EXPECT_TRUE(foo.documentFolderPath.endsWith(QStringLiteral("/com~foo/Documents")));
    EXPECT_EQ(manager.iCloudApps().size(), 1u);

    // No iCloud folder, the usual case, is not an error and is not logged.
    QBiCloudManager homeless(QString::fromStdString(folders.cacheFolder), QString::fromStdString(temp.file("nobody")),
                             logs);
    homeless.getApps();
    EXPECT_TRUE(homeless.iCloudAppDic().isEmpty());
    // Pending work is run before looking, so that a log entry still waiting would be noticed.
    dispatcher.runPending();
    EXPECT_TRUE(QDir(QString::fromStdString(temp.file("logs"))).entryList(QDir::Files).isEmpty());

    // A plain file where the manager expects the folder makes the scan fail.
    temp.write("blocked/Library/Mobile Documents", "not a folder");
    QBiCloudManager blocked(QString::fromStdString(folders.cacheFolder), QString::fromStdString(temp.file("blocked")),
                            logs);
    blocked.getApps();
    EXPECT_TRUE(blocked.iCloudAppDic().isEmpty());
    dispatcher.runPending();
    const QStringList logFiles = QDir(QString::fromStdString(temp.file("logs"))).entryList(QDir::Files);
    // Stops here if there is no file, because `first` needs a list that is not empty.
    ASSERT_FALSE(logFiles.isEmpty());
    QFile log(QString::fromStdString(temp.file("logs")) + QLatin1Char('/') + logFiles.first());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Error in Loading iCloud Apps"));
}

} // namespace
