#include "MakerWebService.h"

#include "platform/UserDefaults.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace {
// No maker server is run for this program yet: the reserved name never resolves,
// so nothing leaves the machine until the setting names a real one.
const QString kDefaultBaseUrl = QStringLiteral("http://services.quenbar.invalid");
const QString kProbePage = QStringLiteral("/sorvide/apps-scripts/test_connection.html");
const QString kLogEndpoint = QStringLiteral("/sorvide/apps-scripts/logs_reports.php");
} // namespace

MakerWebService::MakerWebService(QUrl baseUrl, QObject* parent) : QObject(parent), m_baseUrl(std::move(baseUrl))
{
}

QUrl MakerWebService::configuredBaseUrl(const platform::UserDefaults& defaults)
{
    const QString setting = defaults.stringForKey(QStringLiteral("makerWebServiceURL"));
    const QUrl url(setting.isEmpty() ? kDefaultBaseUrl : setting);
    return url.isValid() ? url : QUrl(kDefaultBaseUrl);
}

QUrl MakerWebService::endpoint(const QString& path) const
{
    QUrl url = m_baseUrl;
    QString base = url.path();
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
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    QNetworkReply* reply = m_network.get(QNetworkRequest(endpoint(kProbePage)));
    m_probe = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        if (m_probe == reply)
            m_probe = nullptr;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status >= 400) {
            done(std::nullopt);
            return;
        }
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(reply->readAll());
        if (utf8.hasError())
            done(std::nullopt);
        else
            done(text);
    });
}

void MakerWebService::postLogs(const QByteArray& body)
{
    QNetworkRequest request(endpoint(kLogEndpoint));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = m_network.post(request, body);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}
