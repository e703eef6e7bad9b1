#pragma once

#include "shell/QBInformationPages.h"

#include <QDialog>
#include <QNetworkAccessManager>
#include <QPointer>

class QCheckBox;
class QGraphicsOpacityEffect;
class QNetworkReply;
class QProgressBar;
class QPropertyAnimation;
class QTextBrowser;

namespace platform {
class UserDefaults;
class Workspace;
} // namespace platform

// The information window: one page, and its "Do not show again" check box,
// which writes its setting as soon as it is ticked. The page fades in once it
// has loaded, a spinner turning meanwhile; its links open in the default browser.
class QBInfoWindow : public QDialog {
    Q_OBJECT
public:
    QBInfoWindow(platform::UserDefaults& defaults, platform::Workspace& workspace, QWidget* parent);

    void showPage(const QBInformationPages::Page& page);

private:
    // The page has loaded: it fades in and the spinner stops.
    void didFinishLoad();

    platform::UserDefaults& m_defaults;
    QTextBrowser* m_browser;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fadeIn;
    QProgressBar* m_spinner;
    QCheckBox* m_optOut;
    QString m_optOutKey;
    QUrl m_pageUrl;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
};
