#include "UrlFunctions.h"

#include <QHostAddress>

namespace SRVD {

std::optional<QMap<QString, QVariant>> queryParts(const QUrl& url)
{
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return std::nullopt;
    QMap<QString, QVariant> parts;
    for (const QString& part : query.split(QLatin1Char('&'))) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals < 0)
            parts.insert(part, QVariant());
        else
            parts.insert(part.left(equals), part.mid(equals + 1));
    }
    return parts;
}

bool isSendableServiceUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

} // namespace SRVD
