#include "Hyperlink.h"

QString hyperlinkFromString(const QString& text, const QUrl& url)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<a href=\"%1\" style=\"color: blue; text-decoration: underline;\">%2</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}
