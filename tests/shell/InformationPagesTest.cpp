#include "shell/QBAppDelegate.h"
#include "shell/QBInformationPages.h"
#include "shell/ui/QBInfoWindow.h"

#include "support/ManualDispatcher.h"
#include "support/QtPrinters.h"
#include "support/QuietWorkspace.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TempDir.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>

namespace {

class InformationPagesTest : public ::testing::Test {
protected:
    testsupport::TempDir temp;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ManualDispatcher dispatcher;
    testsupport::ScriptedAlertPresenter alerts;
    testsupport::QuietWorkspace workspace;
    QBAppDelegate delegate{{defaults, dispatcher, alerts, workspace, nullptr, QString(), {}}};
    bool modalUp = false;
    QBInformationPages pages{dispatcher, delegate, QUrl(QStringLiteral("http://maker.example")),
                             QStringLiteral("/res"), [this] { return modalUp; }};
};

TEST_F(InformationPagesTest, PagesByTitle)
{
    struct Case {
        const char* title;
        const char* key;
        const char* local;
        const char* remote;
    };
    const Case cases[] = {
        {"About Brevlet", "dontShowBuyBrevletWindow", "/res/brevlet-screen_mac.html",
         "http://maker.example/special-pages/quenbar-brevlet-screen-mac"},
        {"About Lintora", "dontShowBuyLintoraWindow", "/res/lintora-screen_mac.html",
         "http://maker.example/special-pages/quenbar-lintora-screen-mac"},
        {"About Nodalix", "dontShowBuyNodalixWindow", "/res/nodalix-screen.html",
         "http://maker.example/special-pages/quenbar-nodalix-screen"},
    };
    for (const Case& c : cases) {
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
    EXPECT_FALSE(delegate.connectionWasChecked());
    dispatcher.advance(5000);
    EXPECT_TRUE(delegate.connectionWasChecked());
}

TEST_F(InformationPagesTest, HelpMenuTagsOpenPagesTheProgramShips)
{
    const QString resources = QString::fromStdString(platform::Paths::resourcesDir());
    QBInformationPages shipped{dispatcher, delegate, QUrl(QStringLiteral("http://maker.example")), resources,
                               [] { return false; }};
    for (int tag : {0, 1, 3, 4, 7, 9, 11}) {
        const std::optional<QUrl> page = shipped.helpPageForTag(tag);
        ASSERT_TRUE(page) << tag;
        EXPECT_TRUE(page->isLocalFile()) << tag;
        EXPECT_TRUE(page->toLocalFile().startsWith(resources)) << tag;
        EXPECT_TRUE(QFileInfo(page->toLocalFile()).isFile()) << page->toString().toStdString();
    }
    EXPECT_EQ(shipped.helpPageForTag(0), shipped.helpPageForTag(3));
    for (int tag : {2, 5, 6, 8, 10, 12, -1})
        EXPECT_FALSE(shipped.helpPageForTag(tag)) << tag;
    // The media player's download page is one of them too.
    EXPECT_TRUE(QFileInfo(QBAppDelegate::mediaPlayerDownloadPage().toLocalFile()).isFile());
}

TEST_F(InformationPagesTest, OptOutIsStoredWhenTicked)
{
    QBInfoWindow window(defaults, nullptr);
    auto page = pages.pageForTitle(QStringLiteral("About Lintora"));
    ASSERT_TRUE(page);
    page->showOptOut = true;
    window.showPage(*page);
    QCheckBox* box = window.findChild<QCheckBox*>();
    ASSERT_TRUE(box && box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("Do not show again"));
    box->setChecked(true);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("dontShowBuyLintoraWindow")));
    window.reject();
}

} // namespace
