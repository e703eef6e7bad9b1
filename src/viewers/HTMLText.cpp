#include "HTMLText.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

namespace {

// List items carry their marker as a format, not as text: written out, a
// bulleted item becomes "• item", a numbered one "1. item", nested lists
// indented by their depth.
void writeListMarkers(QTextDocument& document)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextList* list = block.textList();
        if (!list)
            continue;
        const QTextListFormat::Style style = list->format().style();
        const bool bulleted = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                              style == QTextListFormat::ListSquare;
        const QString marker = bulleted ? QStringLiteral("•") : list->itemText(block);
        const int depth = std::max(0, list->format().indent() - 1);
        cursor.setPosition(block.position());
        cursor.insertText(QString(depth * 4, QLatin1Char(' ')) + marker + QLatin1Char(' '));
    }
}

} // namespace

QString HTMLText::toPlainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(QStringLiteral("<div>") + html + QStringLiteral("</div>"));
    writeListMarkers(document);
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
