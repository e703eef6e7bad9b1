#include "FakeAppDelegateHost.h"

#include "shell/QBAppDelegate.h"
#include "uibase/MakerWebService.h"

#include "support/LoopbackHttpServer.h"
#include "support/ManualDispatcher.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TempDir.h"

#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>

namespace {

class RecordingWorkspace : public platform::Workspace {
public:
    bool openURL(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    bool openFile(const QString&) override { return true; }
    bool isApplicationRunning(const QString&) override { return false; }
    QList<QUrl> opened;
};

const char* const kFactoryKeys[] = {"veryFirstLaunch",
                                    "showLeftPane",
                                    "showToolBar",
                                    "showAllApps",
                                    "displayAlertForDeletingItem",
                                    "showAlertForMediaPartition",
                                    "showAlertForiCloudInFinder",
                                    "showRootForApps",
                                    "allowSendingDebugInfo",
                                    "displaySyncInProgressMessage",
                                    "showHiddenFiles",
                                    "displayAlertForLoadingContent",
                                    "dontShowBuyBrevletWindow",
                                    "dontShowBuyLintoraWindow",
                                    "dontShowBuyNodalixWindow",
                                    "autoBackup",
                                    "turnOffiTunesAutoBackup",
                                    "importPlaylists",
                                    "importRatings",
                                    "importPlaycounts",
                                    "importSkips",
                                    "importLastPlayed",
                                    "copyToFolderOrganizeIntoArtist",
                                    "copyToFolderOrganizeIntoAlbum",
                                    "showGenreBrowserColumn",
                                    "showArtistBrowserColumn",
                                    "showAlbumBrowserColumn",
                                    "showFileSystemOnLeftPane",
                                    "displayAlertForRefreshingBackup"};
const bool kFactoryValues[] = {true,  true, true,  false, true,  true,  true,  false, true, false,
                               false, true, false, false, false, false, false, true,  true, true,
                               true,  true, true,  true,  true,  true,  true,  true,  true};
const char* const kCopyGroup[] = {"CopyIpodMusic", "CopyMovies",     "CopyTvShows",  "CopyPodCasts",
                                  "CopyiTunesU",   "CopyAudioBooks", "CopyPlaylists"};

class AppDelegateTest : public ::testing::Test {
protected:
    std::unique_ptr<QBAppDelegate> makeDelegate(MakerWebService* web = nullptr)
    {
        auto delegate = std::make_unique<QBAppDelegate>(QBAppDelegate::Services{defaults, dispatcher, alerts, workspace,
                                                                                web, QString::fromStdString(playerInfo),
                                                                                [this] { ++terminated; }});
        delegate->setHost(&host);
        return delegate;
    }

    void writePlayerVersion(const std::string& version)
    {
        temp.write("player/Info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleVersion</key>"
                   "<string>" +
                       version + "</string></dict></plist>\n");
    }

    // Runs the Qt event loop until `done` holds (network replies arrive there).
    template <class Predicate>
    static bool spinUntil(Predicate done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    testsupport::TempDir temp;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ManualDispatcher dispatcher;
    testsupport::ScriptedAlertPresenter alerts;
    RecordingWorkspace workspace;
    FakeAppDelegateHost host;
    std::string playerInfo = temp.file("player/Info.plist");
    int terminated = 0;
};

TEST_F(AppDelegateTest, FreshDefaultsReceiveEveryFactoryValue)
{
    auto delegate = makeDelegate();
    for (size_t i = 0; i < std::size(kFactoryKeys); ++i) {
        ASSERT_TRUE(defaults.hasKey(QLatin1String(kFactoryKeys[i]))) << kFactoryKeys[i];
        EXPECT_EQ(defaults.boolForKey(QLatin1String(kFactoryKeys[i])), kFactoryValues[i]) << kFactoryKeys[i];
    }
    for (const char* key : kCopyGroup)
        EXPECT_TRUE(defaults.boolForKey(QLatin1String(key))) << key;
    // And they were written to the file, not only held.
    platform::UserDefaults reread(temp.file("Quenbar.plist"));
    EXPECT_TRUE(reread.hasKey(QStringLiteral("displayAlertForRefreshingBackup")));
}

TEST_F(AppDelegateTest, StoredValuesAndThePartialCopyGroupAreKept)
{
    defaults.setBool(QStringLiteral("showLeftPane"), false);
    defaults.setBool(QStringLiteral("autoBackup"), true);
    defaults.setBool(QStringLiteral("CopyIpodMusic"), false);
    auto delegate = makeDelegate();
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("showLeftPane")));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("autoBackup")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("CopyIpodMusic")));
    // The group is decided by its first key alone.
    EXPECT_FALSE(defaults.hasKey(QStringLiteral("CopyMovies")));
    EXPECT_FALSE(defaults.hasKey(QStringLiteral("CopyPlaylists")));
}

TEST_F(AppDelegateTest, StartUpStepsRunAtTheirTimes)
{
    writePlayerVersion("9.2");
    auto delegate = makeDelegate();
    delegate->awakeFromNib();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("frame:mainWindow")});

    dispatcher.advance(99);
    EXPECT_EQ(host.calls.size(), 1);
    dispatcher.advance(1);
    EXPECT_EQ(host.calls.last(), QStringLiteral("expand"));

    dispatcher.advance(899);
    EXPECT_TRUE(alerts.shown.empty());
    dispatcher.advance(1);
    ASSERT_EQ(alerts.shown.size(), 1u); // the version gate at 1.0 s

    dispatcher.advance(3999);
    EXPECT_FALSE(delegate->connectionWasChecked());
    dispatcher.advance(1);
    EXPECT_TRUE(delegate->connectionWasChecked()); // judged at 5.0 s
    EXPECT_FALSE(delegate->canConnect());
}

TEST_F(AppDelegateTest, ASetAsideSettingsFileIsToldOnceWithWhereItWent)
{
    const std::string file = temp.file("damaged/Quenbar.plist");
    temp.write("damaged/Quenbar.plist", "<plist><dict><key>x");
    {
        platform::UserDefaults damaged(file);
        auto delegate = std::make_unique<QBAppDelegate>(QBAppDelegate::Services{
            damaged, dispatcher, alerts, workspace, nullptr, QString::fromStdString(playerInfo), [] {}});
        delegate->applicationDidFinishLaunching();
        dispatcher.advance(0);
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].messageText, "Your settings have been reset");
        EXPECT_NE(alerts.shown[0].informativeText.indexOf(QString::fromStdString(file + ".damaged")), -1)
            << alerts.shown[0].informativeText.toStdString();
    }
    // The next start reads the new file and says nothing.
    platform::UserDefaults next(file);
    auto delegate = std::make_unique<QBAppDelegate>(QBAppDelegate::Services{
        next, dispatcher, alerts, workspace, nullptr, QString::fromStdString(playerInfo), [] {}});
    delegate->applicationDidFinishLaunching();
    dispatcher.advance(0);
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(AppDelegateTest, HiddenLeftPaneIsCollapsedAfterLaunch)
{
    defaults.setBool(QStringLiteral("showLeftPane"), false);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    dispatcher.advance(100);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("collapse")});
}

TEST_F(AppDelegateTest, VersionGate)
{
    struct Case {
        const char* version; // null: no media player
        bool alert;
    };
    const Case cases[] = {{"10.4.1", true}, {"10.5", false},   {"11.0.2", false}, {"10.10", false},
                          {"9", true},      {"garbage", true}, {nullptr, true}};
    for (const Case& c : cases) {
        std::filesystem::remove(playerInfo);
        if (c.version)
            writePlayerVersion(c.version);
        alerts.shown.clear();
        auto delegate = makeDelegate();
        delegate->checkForiTunesVersion();
        ASSERT_EQ(alerts.shown.size(), c.alert ? 1u : 0u) << (c.version ? c.version : "no player");
        if (!c.alert)
            continue;
        const platform::AlertRequest& alert = alerts.shown.front();
        EXPECT_EQ(alert.style, platform::AlertRequest::Style::Critical);
        EXPECT_EQ(alert.messageText, QStringLiteral("Quenbar needs the latest iTunes version"));
        EXPECT_EQ(alert.informativeText, QStringLiteral("Please install or upgrade iTunes if applicable.\n(%1)")
                                             .arg(QBAppDelegate::mediaPlayerDownloadPage().toString()));
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Download iTunes")}));
    }
    // "OK" goes on; nothing opened, nothing ended.
    EXPECT_TRUE(workspace.opened.isEmpty());
    EXPECT_EQ(terminated, 0);
}

TEST_F(AppDelegateTest, DownloadOpensThePageAndQuits)
{
    writePlayerVersion("10.4");
    alerts.answers = {{1, false}};
    auto delegate = makeDelegate();
    delegate->checkForiTunesVersion();
    EXPECT_EQ(workspace.opened, QList<QUrl>{QBAppDelegate::mediaPlayerDownloadPage()});
    EXPECT_EQ(terminated, 1);
}

TEST_F(AppDelegateTest, VersionsCompareComponentWise)
{
    EXPECT_GT(QBAppDelegate::compareVersions(QStringLiteral("10.10"), QStringLiteral("10.5")), 0);
    EXPECT_LT(QBAppDelegate::compareVersions(QStringLiteral("10.4.1"), QStringLiteral("10.5")), 0);
    EXPECT_EQ(QBAppDelegate::compareVersions(QStringLiteral("10.5.0"), QStringLiteral("10.5")), 0);
    EXPECT_LT(QBAppDelegate::compareVersions(QStringLiteral("0"), QStringLiteral("10.5")), 0);
}

TEST_F(AppDelegateTest, LastPositionIsWrittenOnlyWithSomethingToRecord)
{
    auto delegate = makeDelegate();
    host.partition = 3;
    host.path = QStringLiteral("/Documents/Maps");
    host.title = QStringLiteral("TrailNotes");
    host.bookMark = true;
    delegate->savePathToPrefs();
    const QVariantMap written = defaults.dictionaryForKey(QStringLiteral("lastPosition"));
    EXPECT_EQ(written, (QVariantMap{{QStringLiteral("partition"), qint64(3)},
                                    {QStringLiteral("path"), QStringLiteral("/Documents/Maps")},
                                    {QStringLiteral("App"), QStringLiteral("TrailNotes")},
                                    {QStringLiteral("isBookMark"), qint64(1)}}));

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"no device", [this] { host.connected = false; }},
        {"no browser path", [this] { host.path.reset(); }},
        {"no selected row", [this] { host.title.reset(); }},
    };
    for (const Case& c : cases) {
        FakeAppDelegateHost fresh;
        host = fresh;
        host.partition = 1;
        c.change();
        delegate->savePathToPrefs();
        EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("lastPosition")), written) << c.what;
    }
}

TEST_F(AppDelegateTest, QuitWritesTheLastPositionThenEndsTheSheet)
{
    auto delegate = makeDelegate();
    delegate->applicationWillTerminate();
    EXPECT_TRUE(defaults.hasKey(QStringLiteral("lastPosition")));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("endSheet")});
    EXPECT_TRUE(delegate->applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, ProbeAnsweredInTimeCanConnect)
{
    testsupport::LoopbackHttpServer server;
    MakerWebService web(server.baseUrl());
    auto delegate = makeDelegate(&web);
    delegate->checkForConnectionStart();
    ASSERT_TRUE(spinUntil([&] { return delegate->theConnection().has_value(); }));
    EXPECT_EQ(server.requests().value(0).path, QByteArray("/sorvide/apps-scripts/test_connection.html"));
    EXPECT_FALSE(delegate->canConnect()); // not judged before 5 s
    dispatcher.advance(5000);
    EXPECT_TRUE(delegate->canConnect());
}

TEST_F(AppDelegateTest, LateProbeCannotConnect)
{
    testsupport::LoopbackHttpServer server;
    server.holdAnswers = true;
    MakerWebService web(server.baseUrl());
    auto delegate = makeDelegate(&web);
    delegate->checkForConnectionStart();
    ASSERT_TRUE(spinUntil([&] { return !server.requests().isEmpty(); }));
    dispatcher.advance(5000);
    EXPECT_TRUE(delegate->connectionWasChecked());
    EXPECT_FALSE(delegate->canConnect());
    // The late answer is kept but does not change the judged result.
    server.release();
    ASSERT_TRUE(spinUntil([&] { return delegate->theConnection().has_value(); }));
    EXPECT_FALSE(delegate->canConnect());
}

TEST_F(AppDelegateTest, WebServiceAnswers)
{
    testsupport::LoopbackHttpServer server;
    MakerWebService web(server.baseUrl());
    struct Case {
        int status;
        QByteArray body;
        std::optional<QString> expected;
    };
    const Case cases[] = {{200, "It works", QStringLiteral("It works")},
                          {404, "Not here", std::nullopt},
                          {200, "\xff\xfe bad", std::nullopt}};
    for (const Case& c : cases) {
        server.status = c.status;
        server.body = c.body;
        bool answered = false;
        std::optional<QString> page;
        web.fetchTestConnectionPage([&](std::optional<QString> text) {
            answered = true;
            page = std::move(text);
        });
        ASSERT_TRUE(spinUntil([&] { return answered; }));
        EXPECT_EQ(page, c.expected) << c.status;
    }

    // Nobody listening: a failure, not a hang.
    MakerWebService nowhere(QUrl(QStringLiteral("http://127.0.0.1:1")));
    bool answered = false;
    std::optional<QString> page = QStringLiteral("unset");
    nowhere.fetchTestConnectionPage([&](std::optional<QString> text) {
        answered = true;
        page = std::move(text);
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_FALSE(page.has_value());
}

TEST_F(AppDelegateTest, WithoutAnAddressThatMayBeSentToNothingIsSent)
{
    struct Case {
        const char* setting;
        bool kept;
    };
    for (const Case& c :
         {Case{"", false}, Case{"http://logs.example.org", false}, Case{"ftp://logs.example.org", false},
          Case{"https://", false}, Case{"https://logs.example.org/base", true}, Case{"http://127.0.0.1:8080", true}}) {
        SCOPED_TRACE(c.setting);
        defaults.setString(QStringLiteral("makerWebServiceURL"), QString::fromLatin1(c.setting));
        const QUrl configured = MakerWebService::configuredBaseUrl(defaults);
        EXPECT_EQ(configured, c.kept ? QUrl(QString::fromLatin1(c.setting)) : QUrl());
        if (c.kept)
            continue;

        // Refused before any name is looked up: the probe fails at once.
        MakerWebService web(QUrl(QString::fromLatin1(c.setting)));
        EXPECT_FALSE(web.isConfigured());
        bool answered = false;
        web.fetchTestConnectionPage([&](std::optional<QString> page) {
            answered = true;
            EXPECT_FALSE(page.has_value());
        });
        EXPECT_TRUE(answered);
        EXPECT_FALSE(web.postLogs("xmlData=private"));
    }

    MakerWebService none(MakerWebService::configuredBaseUrl(defaults));
    auto delegate = makeDelegate(&none);
    delegate->checkForConnectionStart();
    dispatcher.advance(5000);
    EXPECT_TRUE(delegate->connectionWasChecked());
    EXPECT_FALSE(delegate->canConnect());
}

TEST_F(AppDelegateTest, TheFirstDelegateIsTheSharedOne)
{
    auto first = makeDelegate();
    auto second = makeDelegate();
    EXPECT_EQ(&QBAppDelegate::sharedInstance(), first.get());
}

} // namespace
