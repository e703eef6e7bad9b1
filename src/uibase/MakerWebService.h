#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {
class UserDefaults;
}

// The maker's web service: the connectivity probe's test page and the
// error-log upload. Requests are asynchronous and run on the main thread.
class MakerWebService : public QObject {
    Q_OBJECT
public:
    explicit MakerWebService(QUrl baseUrl, QObject* parent = nullptr);

    // The service's address: the setting "makerWebServiceURL" when it holds
    // one that may be sent to (SRVD::isSendableServiceUrl), else none.
    static QUrl configuredBaseUrl(const platform::UserDefaults& defaults);

    const QUrl& baseUrl() const { return m_baseUrl; }
    // Without a service nothing is sent and no name is looked up.
    bool isConfigured() const;

    // Fetches the probe page; `done` receives its text decoded as UTF-8, or
    // nothing when the fetch failed or there is no service (then at once).
    // A fetch still running is abandoned first, so one probe request runs at a time.
    void fetchTestConnectionPage(std::function<void(std::optional<QString>)> done);
    // Posts the form body to the log endpoint; the answer is not read. False
    // when there is no service to post to.
    bool postLogs(const QByteArray& body);

private:
    QUrl endpoint(const QString& path) const;

    QUrl m_baseUrl;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_probe;
};
