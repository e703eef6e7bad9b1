#pragma once

#include "device/model/InformationPages.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QBAppDelegate;

namespace platform {
class Dispatcher;
class Workspace;
} // namespace platform

// The information window and the Help menu's pages: which page each title
// shows (the maker's web site when the last probe reached it, else the copy
// among the resources), its "Do not show again" setting, and the help links.
class QBInformationPages : public QObject, public InformationPages {
    Q_OBJECT
public:
    struct Page {
        QString title;
        QUrl url;
        // The setting that "Do not show again" writes; empty for none.
        QString optOutKey;
        bool showOptOut = false;
    };

    // `modalWindowUp` tells whether a modal window is open now; the Help
    // menu's pages open through `workspace`.
    QBInformationPages(platform::Dispatcher& dispatcher, QBAppDelegate& delegate, platform::Workspace& workspace,
                       QUrl webSite, QString resourcesFolder, std::function<bool()> modalWindowUp);

    // The page of an information window's title; nothing for an unknown title.
    std::optional<Page> pageForTitle(const QString& title) const;
    // The Help menu's page for an item's tag; nothing for tags without one.
    std::optional<QUrl> helpPageForTag(int tag) const;
    // The in-app help page.
    QUrl helpScreen() const;
    // The Help menu's item with this tag: its page in the default browser, or
    // the in-app help page (tag 10); other tags do nothing.
    void showHelp(int tag);

    void setShowOptOut(bool show) override { m_showOptOut = show; }
    void showInfoWindow(const QString& title) override;
    void showPromoWebView(bool show, const QUrl& url) override;
    bool isModalWindowUp() const override { return m_modalWindowUp && m_modalWindowUp(); }

Q_SIGNALS:
    // The Help menu asks for the in-app help page.
    void helpViewRequested();
    // The window is opened on this page (an unknown title shows an empty page).
    void infoWindowRequested(const QBInformationPages::Page& page);

private:
    platform::Dispatcher& m_dispatcher;
    QBAppDelegate& m_delegate;
    platform::Workspace& m_workspace;
    QUrl m_webSite;
    QString m_resourcesFolder;
    std::function<bool()> m_modalWindowUp;
    bool m_showOptOut = false;
};
