#pragma once

#include "shell/QBInformationPages.h"

#include <QDialog>
#include <QNetworkAccessManager>
#include <QPointer>

class QCheckBox;
class QNetworkReply;
class QTextBrowser;

namespace platform {
class UserDefaults;
}

// The information window: one page, and its "Do not show again" check box,
// which writes its setting as soon as it is ticked.
class QBInfoWindow : public QDialog {
    Q_OBJECT
public:
    QBInfoWindow(platform::UserDefaults& defaults, QWidget* parent);

    void showPage(const QBInformationPages::Page& page);

private:
    platform::UserDefaults& m_defaults;
    QTextBrowser* m_browser;
    QCheckBox* m_optOut;
    QString m_optOutKey;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
};
