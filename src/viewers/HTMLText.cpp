#include "HTMLText.h"

#include <QRegularExpression>
#include <QTextDocument>

QString HTMLText::toPlainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(QStringLiteral("<div>") + html + QStringLiteral("</div>"));
    return document.toPlainText();
}

QString HTMLText::strippingTags(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString text = html;
    for (QRegularExpressionMatch match = tag.match(text); match.hasMatch(); match = tag.match(text))
        text.remove(match.capturedStart(), match.capturedLength());
    return text;
}
