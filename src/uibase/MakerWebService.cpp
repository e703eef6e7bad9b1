/*
 * Sends two kinds of request to a web service under a base address that the user sets, and does
 * nothing on the network without one. Both build their address in endpoint(). The probe hands its
 * page to a callback and is tracked in m_probe so that a newer probe can replace it, while a log
 * post is sent and forgotten.
 */
#include "MakerWebService.h"

#include "SRVDToolKit/UrlFunctions.h"
#include "platform/UserDefaults.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace {
const QString kProbePage = QStringLiteral("/sorvide/apps-scripts/test_connection.html");
const QString kLogEndpoint = QStringLiteral("/sorvide/apps-scripts/logs_reports.php");
} // namespace

MakerWebService::MakerWebService(QUrl baseUrl, QObject* parent) : QObject(parent), m_baseUrl(std::move(baseUrl)) {}

QUrl MakerWebService::configuredBaseUrl(const platform::UserDefaults& defaults)
{
    // No maker's server is run for this program: until the user names one,
    // nothing leaves the machine.
    const QUrl url(defaults.stringForKey(QStringLiteral("makerWebServiceURL")));
    return SRVD::isSendableServiceUrl(url) ? url : QUrl();
}

bool MakerWebService::isConfigured() const
{
    return SRVD::isSendableServiceUrl(m_baseUrl);
}

QUrl MakerWebService::endpoint(const QString& path) const
{
    QUrl url = m_baseUrl;
    QString base = url.path();
    // The fixed paths begin with a slash, so a base path "/app/" is cut to "/app" and "/" to ""
    // before joining; otherwise the address would hold a double slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

void MakerWebService::fetchTestConnectionPage(std::function<void(std::optional<QString>)> done)
{
    if (m_probe) {
        QNetworkReply* old = m_probe;
        m_probe = nullptr;
        // Disconnecting comes before abort(), which itself emits finished; the replaced probe's
        // `done` is therefore never called.
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    if (!isConfigured()) {
        done(std::nullopt);
        return;
    }
    QNetworkReply* reply = m_network.get(QNetworkRequest(endpoint(kProbePage)));
    m_probe = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        if (m_probe == reply)
            m_probe = nullptr;
        reply->deleteLater();
        // Without an HTTP answer the attribute is empty and reads as 0, so such failures are
        // caught by error() instead.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status >= 400) {
            done(std::nullopt);
            return;
        }
        // Bytes that are not valid UTF-8 make the whole page count as a failed fetch, not as text
        // with replacement characters.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(reply->readAll());
        if (utf8.hasError())
            done(std::nullopt);
        else
            done(text);
    });
}

bool MakerWebService::postLogs(const QByteArray& body)
{
    if (!isConfigured())
        return false;
    QNetworkRequest request(endpoint(kLogEndpoint));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = m_network.post(request, body);
    // The reply frees itself when finished, since no member keeps it.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return true;
}
