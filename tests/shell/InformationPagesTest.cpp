/*
 * Checks how QBInformationPages turns titles and help menu tags into pages, and how QBInfoWindow
 * shows such a page. A title leads to a web address or a local file depending on whether the
 * delegate can connect, and the result is sent out by signal; help pages go straight to the
 * workspace, which records them. The delegate's delayed work runs on a dispatcher that the tests
 * move by hand. Loading and fading in the window need the real event loop, so those are awaited
 * with spinUntil().
 */
#include "shell/QBAppDelegate.h"
#include "shell/QBInformationPages.h"
#include "shell/ui/QBInfoWindow.h"

#include "support/LoopbackHttpServer.h"
#include "support/ManualDispatcher.h"
#include "support/QtPrinters.h"
#include "support/QuietWorkspace.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QProgressBar>
#include <QTextBrowser>

namespace {

// The members are built in the order they are declared and each uses earlier ones: the delegate
// needs the services above it, and pages needs the delegate and modalUp.
class InformationPagesTest : public ::testing::Test {
protected:
    testsupport::TempDir temp;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ManualDispatcher dispatcher;
    testsupport::ScriptedAlertPresenter alerts;
    testsupport::QuietWorkspace workspace;
    QBAppDelegate delegate{{defaults, dispatcher, alerts, workspace, nullptr, QString(), {}}};
    // Read through the callback given to pages, so a test can change it between two requests.
    bool modalUp = false;
    QBInformationPages pages{
        dispatcher, delegate, workspace, QUrl(QStringLiteral("http://maker.example")), QStringLiteral("/res"), [this] {
            return modalUp;
        }};
};

TEST_F(InformationPagesTest, PagesByTitle)
{
    struct Case {
        const char* title;
        const char* key;
        const char* local;
        const char* remote;
    };
    // The two addresses of a page are not spelled alike: brevlet-screen_mac.html on disk is
    // quenbar-brevlet-screen-mac on the site, with a prefix, a hyphen for the underscore and no
    // ending.
    const Case cases[] = {
        {"About Brevlet", "dontShowBuyBrevletWindow", "/res/brevlet-screen_mac.html",
         "http://maker.example/special-pages/quenbar-brevlet-screen-mac"},
        {"About Lintora", "dontShowBuyLintoraWindow", "/res/lintora-screen_mac.html",
         "http://maker.example/special-pages/quenbar-lintora-screen-mac"},
        {"About Nodalix", "dontShowBuyNodalixWindow", "/res/nodalix-screen.html",
         "http://maker.example/special-pages/quenbar-nodalix-screen"},
    };
    for (const Case& c : cases) {
        // The same object is asked offline and then online, which shows that the address is worked
        // out at each call and not kept from the first.
        delegate.setCanConnect(false);
        const auto offline = pages.pageForTitle(QString::fromLatin1(c.title));
        ASSERT_TRUE(offline) << c.title;
        EXPECT_EQ(offline->optOutKey, QString::fromLatin1(c.key));
        EXPECT_EQ(offline->url, QUrl::fromLocalFile(QString::fromLatin1(c.local)));
        delegate.setCanConnect(true);
        EXPECT_EQ(pages.pageForTitle(QString::fromLatin1(c.title))->url, QUrl(QString::fromLatin1(c.remote)));
    }
    EXPECT_FALSE(pages.pageForTitle(QStringLiteral("About Something")));
}

TEST_F(InformationPagesTest, WindowsAreNotStackedOverAModalOne)
{
    QList<QBInformationPages::Page> opened;
    QObject::connect(&pages, &QBInformationPages::infoWindowRequested,
                     [&](const QBInformationPages::Page& page) { opened << page; });
    pages.setShowOptOut(true);
    pages.showInfoWindow(QStringLiteral("About Nodalix"));
    // A request made while a modal window is up is dropped, not put off: once the flag is cleared,
    // only the later request arrives, which makes two in all.
    modalUp = true;
    pages.showInfoWindow(QStringLiteral("About Brevlet"));
    modalUp = false;
    pages.showInfoWindow(QStringLiteral("About Something"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].showOptOut);
    EXPECT_EQ(opened[0].title, QStringLiteral("About Nodalix"));
    EXPECT_TRUE(opened[1].url.isEmpty()); // an unknown title: an empty window

    // Each request starts a new probe, judged 5 s later.
    dispatcher.runPending();
    // The time has not been moved forward yet, so the probe may not have reached a verdict.
    EXPECT_FALSE(delegate.connectionWasChecked());
    dispatcher.advance(5000);
    EXPECT_TRUE(delegate.connectionWasChecked());
}

TEST_F(InformationPagesTest, HelpMenuTagsOpenPagesTheProgramShips)
{
    // The real resources folder is needed here instead of the fixture's "/res", because the test
    // checks that the files exist.
    const QString resources = QString::fromStdString(platform::Paths::resourcesDir());
    QBInformationPages shipped{
        dispatcher, delegate, workspace, QUrl(QStringLiteral("http://maker.example")), resources, [] { return false; }};
    int helpViews = 0;
    QObject::connect(&shipped, &QBInformationPages::helpViewRequested, [&] { ++helpViews; });
    for (int tag : {0, 1, 3, 4, 7, 9, 11}) {
        workspace.urls.clear();
        shipped.showHelp(tag);
        // Asserted because the next line reads the first address. It also shows that one tag opens
        // exactly one page.
        ASSERT_EQ(workspace.urls.size(), 1) << tag;
        const QUrl page = workspace.urls[0];
        EXPECT_EQ(page, shipped.helpPageForTag(tag));
        EXPECT_TRUE(page.isLocalFile()) << tag;
        EXPECT_TRUE(page.toLocalFile().startsWith(resources)) << tag;
        EXPECT_TRUE(QFileInfo(page.toLocalFile()).isFile()) << page.toString().toStdString();
    }
    EXPECT_EQ(shipped.helpPageForTag(0), shipped.helpPageForTag(3));
    EXPECT_EQ(helpViews, 0);

    // Tag 10 is the in-app help page; the others do nothing.
    workspace.urls.clear();
    shipped.showHelp(10);
    EXPECT_EQ(helpViews, 1);
    // The gaps between the tags in use, one past the highest and a negative one.
    for (int tag : {2, 5, 6, 8, 12, -1})
        shipped.showHelp(tag);
    EXPECT_EQ(helpViews, 1);
    EXPECT_TRUE(workspace.urls.isEmpty());
    EXPECT_TRUE(QFileInfo(shipped.helpScreen().toLocalFile()).isFile());
    // The media player's download page is one of them too.
    EXPECT_TRUE(QFileInfo(QBAppDelegate::mediaPlayerDownloadPage().toLocalFile()).isFile());
}

TEST_F(InformationPagesTest, OptOutIsStoredWhenTicked)
{
    QBInfoWindow window(defaults, workspace, nullptr);
    auto page = pages.pageForTitle(QStringLiteral("About Lintora"));
    ASSERT_TRUE(page);
    // Set by hand because the box is wanted here whatever pageForTitle() put into the page.
    page->showOptOut = true;
    window.showPage(*page);
    QCheckBox* box = window.findChild<QCheckBox*>();
    // A child widget counts as visible only when its window is, so this also proves that
    // showPage() brought the window up.
    ASSERT_TRUE(box && box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("Do not show again"));
    box->setChecked(true);
    // The choice is stored as soon as the box is ticked, under the key of the page on show, and
    // does not wait for the window to close.
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("dontShowBuyLintoraWindow")));
    window.reject();
}

TEST_F(InformationPagesTest, PageFadesInOnceLoadedAndItsLinksLeaveForTheBrowser)
{
    const QString resources = QString::fromStdString(platform::Paths::resourcesDir());
    QBInfoWindow window(defaults, workspace, nullptr);
    QTextBrowser* view = window.findChild<QTextBrowser*>();
    QProgressBar* spinner = window.findChild<QProgressBar*>();
    ASSERT_TRUE(view && spinner);
    // The fade is an opacity effect on the viewport, so its value tells how far the page has
    // appeared: 0 is unseen and 1 is fully shown.
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(view->viewport()->graphicsEffect());
    ASSERT_TRUE(opacity);

    // A page of the web site: unseen, with the spinner turning, until it has loaded.
    testsupport::LoopbackHttpServer server;
    server.body = "<p>Nodalix from the web</p>";
    // Holding back the answer keeps the page in its loading state for as long as the checks below
    // need.
    server.holdAnswers = true;
    window.showPage({QStringLiteral("About Nodalix"), server.baseUrl().resolved(QUrl(QStringLiteral("/page"))),
                     QStringLiteral("dontShowBuyNodalixWindow"), false});
    ASSERT_TRUE(testsupport::spinUntil([&] { return server.requests().size() == 1; }));
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(opacity->opacity(), 0.0);
    server.release();
    ASSERT_TRUE(testsupport::spinUntil([&] { return opacity->opacity() == 1.0; }));
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("from the web")));

    // A page among the resources: the spinner stops and the page fades in.
    window.showPage({QStringLiteral("About Nodalix"),
                     QUrl::fromLocalFile(resources + QStringLiteral("/nodalix-screen.html")),
                     QStringLiteral("dontShowBuyNodalixWindow"), false});
    EXPECT_FALSE(spinner->isVisible());
    // The text of a local page is already there when showPage() returns. Only the fade still needs
    // the event loop.
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Nodalix")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return opacity->opacity() == 1.0; }));

    // Emitting the signal takes the place of a click. The link is relative, so it has to be
    // resolved against the folder of the page on show before it reaches the workspace.
    Q_EMIT view->anchorClicked(QUrl(QStringLiteral("help/getting-started.html")));
    ASSERT_EQ(workspace.urls.size(), 1);
    EXPECT_EQ(QFileInfo(workspace.urls[0].toLocalFile()).canonicalFilePath(),
              QFileInfo(resources + QStringLiteral("/help/getting-started.html")).canonicalFilePath());
    // The link was handed over to the workspace, so the window must still show its own page.
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Nodalix")));

    // A title without a page: an empty window and no spinner.
    window.showPage({QStringLiteral("About Something"), QUrl(), QString(), false});
    // There is nothing to load, so a spinner would never get a reason to stop. The text of the
    // previous page must be gone as well.
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(view->toPlainText().isEmpty());
    window.reject();
}

} // namespace
