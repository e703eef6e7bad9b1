#include "QBInfoWindow.h"

#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QTextBrowser>
#include <QVBoxLayout>

QBInfoWindow::QBInfoWindow(platform::UserDefaults& defaults, platform::Workspace& workspace, QWidget* parent)
    : QDialog(parent), m_defaults(defaults), m_browser(new QTextBrowser(this)),
      m_opacity(new QGraphicsOpacityEffect(m_browser->viewport())),
      m_fadeIn(new QPropertyAnimation(m_opacity, "opacity", this)), m_spinner(new QProgressBar(this)),
      m_optOut(new QCheckBox(QStringLiteral("Do not show again"), this))
{
    setWindowModality(Qt::ApplicationModal);
    resize(640, 480);
    // On the viewport: over the whole scroll area the effect paints black.
    m_browser->viewport()->setGraphicsEffect(m_opacity);
    m_fadeIn->setDuration(500);
    m_fadeIn->setEndValue(1.0);
    m_spinner->setRange(0, 0);
    m_spinner->setMaximumWidth(60);
    m_spinner->setMaximumHeight(12);
    m_spinner->setVisible(false);
    // Links leave the window for the default browser; the page stays.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this,
            [this, &workspace](const QUrl& link) { workspace.openURL(m_pageUrl.resolved(link)); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_optOut, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_optOutKey.isEmpty())
            m_defaults.setBool(m_optOutKey, on);
    });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_optOut);
    bottom->addStretch();
    bottom->addWidget(m_spinner);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addLayout(bottom);
}

void QBInfoWindow::showPage(const QBInformationPages::Page& page)
{
    setWindowTitle(page.title);
    m_pageUrl = page.url;
    m_optOutKey.clear();
    m_optOut->setChecked(!page.optOutKey.isEmpty() && m_defaults.boolForKey(page.optOutKey));
    m_optOutKey = page.optOutKey;
    m_optOut->setVisible(page.showOptOut);
    if (m_reply)
        m_reply->abort();
    m_fadeIn->stop();
    m_opacity->setOpacity(0.0);
    m_browser->clear();
    m_spinner->setVisible(page.url.isValid());
    if (page.url.isLocalFile()) {
        m_browser->setSource(page.url);
        didFinishLoad();
    } else if (page.url.isValid()) {
        QNetworkReply* reply = m_network.get(QNetworkRequest(page.url));
        m_reply = reply;
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            // A page that fails to load stays unseen and the spinner turns on; the user closes the window.
            if (reply->error() != QNetworkReply::NoError)
                return;
            m_browser->setHtml(QString::fromUtf8(reply->readAll()));
            didFinishLoad();
        });
    }
    open();
}

void QBInfoWindow::didFinishLoad()
{
    m_spinner->setVisible(false);
    m_fadeIn->setStartValue(m_opacity->opacity());
    m_fadeIn->start();
}
