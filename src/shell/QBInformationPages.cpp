#include "QBInformationPages.h"

#include "QBAppDelegate.h"

#include "platform/Dispatcher.h"
#include "platform/Workspace.h"

namespace {
struct InfoPage {
    const char* title;
    const char* optOutKey;
    const char* webPath;
    const char* resource;
};
const InfoPage kInfoPages[] = {
    {"About Brevlet", "dontShowBuyBrevletWindow", "/special-pages/quenbar-brevlet-screen-mac",
     "brevlet-screen_mac.html"},
    {"About Lintora", "dontShowBuyLintoraWindow", "/special-pages/quenbar-lintora-screen-mac",
     "lintora-screen_mac.html"},
    {"About Nodalix", "dontShowBuyNodalixWindow", "/special-pages/quenbar-nodalix-screen", "nodalix-screen.html"},
};

struct HelpLink {
    int tag;
    const char* resource;
};
// Pages of our own: the maker's web site has no server for this program.
constexpr int kHelpViewTag = 10;
const HelpLink kHelpLinks[] = {
    {0, "help/quenbar.html"},
    {1, "help/sorvide.html"},
    {3, "help/quenbar.html"},
    {4, "help/sending-debugging-information.html"},
    {7, "help/media-player-free-space.html"},
    {9, "help/device-as-disk.html"},
    {11, "help/getting-started.html"},
};
} // namespace

QBInformationPages::QBInformationPages(platform::Dispatcher& dispatcher, QBAppDelegate& delegate,
                                       platform::Workspace& workspace, QUrl webSite, QString resourcesFolder,
                                       std::function<bool()> modalWindowUp)
    : m_dispatcher(dispatcher), m_delegate(delegate), m_workspace(workspace), m_webSite(std::move(webSite)),
      m_resourcesFolder(std::move(resourcesFolder)), m_modalWindowUp(std::move(modalWindowUp))
{
}

std::optional<QBInformationPages::Page> QBInformationPages::pageForTitle(const QString& title) const
{
    for (const InfoPage& page : kInfoPages) {
        if (title != QLatin1String(page.title))
            continue;
        const QUrl url = m_delegate.canConnect()
                             ? m_webSite.resolved(QUrl(QString::fromLatin1(page.webPath)))
                             : QUrl::fromLocalFile(m_resourcesFolder + QLatin1Char('/') + QLatin1String(page.resource));
        return Page{title, url, QString::fromLatin1(page.optOutKey), m_showOptOut};
    }
    return std::nullopt;
}

std::optional<QUrl> QBInformationPages::helpPageForTag(int tag) const
{
    for (const HelpLink& link : kHelpLinks)
        if (link.tag == tag)
            return QUrl::fromLocalFile(m_resourcesFolder + QLatin1Char('/') + QLatin1String(link.resource));
    return std::nullopt;
}

QUrl QBInformationPages::helpScreen() const
{
    return QUrl::fromLocalFile(m_resourcesFolder + QStringLiteral("/help-screen.html"));
}

void QBInformationPages::showHelp(int tag)
{
    if (tag == kHelpViewTag)
        Q_EMIT helpViewRequested();
    else if (const std::optional<QUrl> page = helpPageForTag(tag))
        m_workspace.openURL(*page);
}

void QBInformationPages::showInfoWindow(const QString& title)
{
    // A fresh probe: this window uses the last judgement, later ones this probe's.
    m_dispatcher.post([this] { m_delegate.checkForConnectionStart(); });
    if (isModalWindowUp())
        return;
    Q_EMIT infoWindowRequested(pageForTitle(title).value_or(Page{title, QUrl(), QString(), false}));
}

void QBInformationPages::showPromoWebView(bool, const QUrl&)
{
    // This program never puts a companion-app page over the browser, so there
    // is never one to take down.
}
