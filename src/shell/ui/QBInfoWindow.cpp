#include "QBInfoWindow.h"

#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QNetworkReply>
#include <QTextBrowser>
#include <QVBoxLayout>

QBInfoWindow::QBInfoWindow(platform::UserDefaults& defaults, QWidget* parent)
    : QDialog(parent), m_defaults(defaults), m_browser(new QTextBrowser(this)),
      m_optOut(new QCheckBox(QStringLiteral("Do not show again"), this))
{
    setWindowModality(Qt::ApplicationModal);
    resize(640, 480);
    // Links leave the window for the default browser; the page stays.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { QDesktopServices::openUrl(url); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_optOut, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_optOutKey.isEmpty())
            m_defaults.setBool(m_optOutKey, on);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addWidget(m_optOut);
    layout->addWidget(buttons);
}

void QBInfoWindow::showPage(const QBInformationPages::Page& page)
{
    setWindowTitle(page.title);
    m_optOutKey.clear();
    m_optOut->setChecked(!page.optOutKey.isEmpty() && m_defaults.boolForKey(page.optOutKey));
    m_optOutKey = page.optOutKey;
    m_optOut->setVisible(page.showOptOut);
    if (m_reply)
        m_reply->abort();
    m_browser->clear();
    if (page.url.isLocalFile()) {
        m_browser->setSource(page.url);
    } else if (page.url.isValid()) {
        QNetworkReply* reply = m_network.get(QNetworkRequest(page.url));
        m_reply = reply;
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            // A page that fails to load leaves the window empty; the user closes it.
            if (reply->error() == QNetworkReply::NoError)
                m_browser->setHtml(QString::fromUtf8(reply->readAll()));
        });
    }
    open();
}
