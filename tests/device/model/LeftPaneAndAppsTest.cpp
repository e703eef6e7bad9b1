#include "ModelFixture.h"

#include "device/model/AppListing.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/PlistVariant.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

using modeltest::ModelFixture;
using Calls = std::vector<std::string>;

namespace {

QByteArray png(QColor color, int size = 57)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

QVariantMap appsCache(ModelFixture& f)
{
    const std::string path = f.settings.cacheFolder + "/apps_cache.plist";
    const platform::PlistPtr root = SRVD::readPropertyListFromFile(path.c_str(), nullptr);
    return platform::plistToVariant(root.get()).toMap();
}

} // namespace

TEST(DeviceModelLeftPane, RowsFollowTheDeviceClassVersionRootAccessAndTheFileSystemSetting)
{
    struct Case {
        const char* deviceClass;
        const char* version; // null: unknown
        QStringList data;
    };
    const QStringList all = {"Contacts", "Notes", "Call History", "Messages", "Voicemail", "Voice Memos"};
    const Case cases[] = {
        {"iPhone", "6.1.3", all},
        {"iPhone", "4.3.5", all},
        {"iPhone", nullptr, all},
        {"iPod", "5.0", {"Contacts", "Notes", "Messages", "Voice Memos"}},
        {"iPod", "4.3.5", {"Contacts", "Notes", "Voice Memos"}},
        {"iPod", nullptr, {"Contacts", "Notes", "Voice Memos"}},
        {"iPad", "6.1.3", {"Contacts", "Notes", "Messages"}},
        {"iPad", "4.3.5", {"Contacts", "Notes"}},
        {"iPad", nullptr, {"Contacts", "Notes"}},
    };
    for (const Case& c : cases) {
        for (const bool jailbroken : {false, true}) {
            for (const bool showFileSystem : {false, true}) {
                SCOPED_TRACE(std::string(c.deviceClass) + " " + (c.version ? c.version : "unknown") +
                             (jailbroken ? " jailbroken" : "") + (showFileSystem ? " with File System" : ""));
                ModelFixture f;
                f.device.setValue("DeviceClass", c.deviceClass);
                f.device.setValue("ProductVersion", c.version ? QVariant(c.version) : QVariant());
                if (jailbroken)
                    f.device.makeJailbroken();
                f.defaults.setBool("showFileSystemOnLeftPane", showFileSystem);
                f.start();

                EXPECT_EQ(f.model->contentsArray(), c.data);
                EXPECT_EQ(f.model->foldersArray(), jailbroken ? QStringList({"Media", "Camera Roll", "Root"})
                                                              : QStringList({"Media", "Camera Roll"}));
                EXPECT_EQ(f.model->isJailBroken(), jailbroken);
                EXPECT_EQ(f.model->showFileSystemOnLeftPane(), showFileSystem);
                QStringList groups = {"USB Key", "Music & Video", "Photos",    "Data",
                                      "Apps",    "File System",   "Shortcuts", "iCloud Apps"};
                if (!showFileSystem)
                    groups.removeAll("File System");
                EXPECT_EQ(f.model->parentContentArray(), groups);
                EXPECT_TRUE(f.model->quenbarFolderExists());
            }
        }
    }
}

TEST(DeviceModelLeftPane, ARebuildWithoutTheDeviceShowsTheErrorAndEmptiesTheRows)
{
    ModelFixture f;
    f.start();
    const QStringList groups = f.model->parentContentArray();
    f.unplug();
    f.log.take();
    f.model->createContentsArray();
    EXPECT_EQ(f.alertTitles(), std::vector<std::string>{"Connect as Mobile"});
    EXPECT_TRUE(f.model->contentsArray().isEmpty());
    EXPECT_TRUE(f.model->foldersArray().isEmpty());
    EXPECT_EQ(f.model->parentContentArray(), groups);
}

TEST(DeviceModelApps, NamesAreMadeUniqueWithTheFirstFreeNumber)
{
    const std::vector<iOSDevice::InstalledApp> apps = {
        {"com.a", "Notes"}, {"com.b", "Notes (2)"}, {"com.c", "Notes"}, {"com.d", "Notes"}, {"com.e", "Maps"}};
    const AppListing listing = AppListing::build(apps, QString());
    EXPECT_EQ(listing.appsDic, (QMap<QString, QString>{{"Notes", "com.a"},
                                                       {"Notes (2)", "com.b"},
                                                       {"Notes (3)", "com.c"},
                                                       {"Notes (4)", "com.d"},
                                                       {"Maps", "com.e"},
                                                       {"Nodalix", "com.Sorvide.Nodalix"}}));
}

TEST(DeviceModelApps, TheMakersAppRowIsAlwaysThere)
{
    struct Case {
        std::vector<iOSDevice::InstalledApp> apps;
        bool nodalixExists;
        QString nodalixBundle; // what the "Nodalix" row opens; empty: no such row
    };
    const Case cases[] = {
        {{{"com.example.maps", "Maps"}}, false, "com.Sorvide.Nodalix"},
        {{{"com.Sorvide.NodalixPro", "Nodalix Pro"}}, true, ""},
        {{{"com.Sorvide.Ostrane", "Nodalix"}}, true, "com.Sorvide.Ostrane"},
        {{}, false, "com.Sorvide.Nodalix"},
    };
    for (const Case& c : cases) {
        const AppListing listing = AppListing::build(c.apps, QString());
        EXPECT_EQ(listing.nodalixExists, c.nodalixExists);
        EXPECT_EQ(listing.appsDic.value("Nodalix"), c.nodalixBundle);
    }
}

TEST(DeviceModelApps, ListingOnConnectionWithIconsAndTheAppsCache)
{
    ModelFixture f;
    for (const char* id : {"com.example.one", "com.example.two", "com.example.three"})
        f.device.addUserApp(id, "Notes", "1.0");
    f.device.addUserApp("com.example.plain", "Plain", "1.0");
    f.device.writeFile("Icons/com.example.one.png", png(Qt::red).toStdString());
    f.device.writeFile("Icons/com.example.two.png", png(Qt::green).toStdString());
    f.device.writeFile("Icons/com.example.three.png", png(Qt::blue).toStdString());
    f.start();

    const QMap<QString, QString>& apps = f.model->appsDic();
    EXPECT_EQ(apps.keys(), (QStringList{"Nodalix", "Notes", "Notes (2)", "Notes (3)", "Plain"}));
    QStringList notes = {apps.value("Notes"), apps.value("Notes (2)"), apps.value("Notes (3)")};
    notes.sort();
    EXPECT_EQ(notes, (QStringList{"com.example.one", "com.example.three", "com.example.two"}));
    EXPECT_FALSE(f.model->nodalixExists());

    // Icons: 16 x 16 from the cache; an app without one has none.
    EXPECT_EQ(f.model->iconDic().keys(), (QStringList{"com.example.one", "com.example.three", "com.example.two"}));
    EXPECT_EQ(f.model->iconDic().value("com.example.two").size(), QSize(16, 16));
    EXPECT_EQ(f.model->iconDic().value("com.example.two").pixelColor(8, 8), QColor(Qt::green));
    EXPECT_EQ(appsCache(f).value("com.example.plain").toMap(),
              (QVariantMap{{"BundleName", "Plain"}, {"BundleVersion", "1.0"}}));
}

TEST(DeviceModelApps, IconsAreFetchedAgainOnlyForNewOrUpdatedApps)
{
    ModelFixture f;
    f.device.addUserApp("com.example.a", "A", "1.0");
    f.device.addUserApp("com.example.b", "B", "1.0");
    f.device.writeFile("Icons/com.example.a.png", png(Qt::red).toStdString());
    f.device.writeFile("Icons/com.example.b.png", png(Qt::red).toStdString());
    f.start();
    const auto iconColor = [&](const char* id) { return f.model->iconDic().value(id).pixelColor(0, 0); };
    ASSERT_EQ(iconColor("com.example.a"), QColor(Qt::red));

    // New icons on the device are not fetched for unchanged apps...
    f.device.writeFile("Icons/com.example.a.png", png(Qt::blue).toStdString());
    f.device.writeFile("Icons/com.example.b.png", png(Qt::blue).toStdString());
    f.model->getAppListingDic();
    EXPECT_EQ(iconColor("com.example.a"), QColor(Qt::red));
    EXPECT_EQ(iconColor("com.example.b"), QColor(Qt::red));

    // ...but for an update, and for an icon missing from the cache.
    f.device.addUserApp("com.example.a", "A", "1.1");
    std::filesystem::remove(f.settings.cacheFolder + "/com.example.b.png");
    f.model->getAppListingDic();
    EXPECT_EQ(iconColor("com.example.a"), QColor(Qt::blue));
    EXPECT_EQ(iconColor("com.example.b"), QColor(Qt::blue));
    EXPECT_EQ(appsCache(f).value("com.example.a").toMap().value("BundleVersion"), "1.1");
}

TEST(DeviceModelApps, BundleIdentifiersThatAreNoFileNamesAreLeftOut)
{
    ModelFixture f;
    f.device.addUserApp("com.example.good", "Good", "1.0");
    f.device.addUserApp("escape/../../../escaped", "Evil", "1.0");
    f.device.writeFile("Icons/escape/../../../escaped.png", png(Qt::red).toStdString());
    f.start();
    EXPECT_EQ(f.model->appsDic().keys(), (QStringList{"Good", "Nodalix"}));
    EXPECT_FALSE(f.exists(f.dir.file("escaped.png")));
    EXPECT_FALSE(appsCache(f).contains("escape/../../../escaped"));
}

TEST(DeviceModelApps, AChangedShowAllAppsSettingListsAgainUnderTheSheet)
{
    ModelFixture f;
    f.device.addUserApp("com.example.shared", "Shared", "1.0");
    f.device.setApp("com.example.private", {{"CFBundleName", "Private"}, {"ApplicationType", "User"}});
    f.start();
    EXPECT_EQ(f.model->appsDic().keys(), (QStringList{"Nodalix", "Shared"}));

    // Unchanged: no sheet.
    f.log.take();
    f.onWorker([&] { f.model->getAppListingDic(); });
    EXPECT_TRUE(f.log.take().empty());

    // Changed in the preferences: listed again on a worker, the interface steps on the main thread.
    f.defaults.setBool("showAllApps", true);
    f.onWorker([&] { f.model->getAppListingDic(); });
    EXPECT_EQ(f.log.take(), (Calls{"window.showLoading(0,Loading Apps, please wait...,1)",
                                   "leftPane.reloadApplicationItem", "window.hideLoading", "browser.setInitialPath"}));
    EXPECT_TRUE(f.model->showAllApps());
    EXPECT_EQ(f.model->appsDic().keys(), (QStringList{"Nodalix", "Private", "Shared"}));
}

TEST(DeviceModelApps, AFailedLookupLeavesOnlyThePlaceholder)
{
    ModelFixture f;
    f.device.addUserApp("com.example.shared", "Shared", "1.0");
    f.start();
    f.simulated()->faults().update([](auto& faults) { faults.failAppLookup = true; });
    f.model->getAppListingDic();
    EXPECT_EQ(f.model->appsDic().keys(), QStringList{"Nodalix"});
}
