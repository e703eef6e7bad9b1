#include "HTMLText.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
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

// Reads where each tag of an HTML text ends the way the text engine does, so
// that a tag left out is exactly the one it would have read: every "<" starts
// a tag (also inside a style sheet), quoted attribute values may hold ">".
class TagReader {
public:
    explicit TagReader(const QString& html) : m_text(html) {}

    // The start tag's name (lower case) of the tag whose "<" is at `start`,
    // "" for a closing tag, a comment or a declaration; `end` is where the
    // tag ends.
    QString readTag(qsizetype start, qsizetype& end)
    {
        m_pos = start + 1;
        skipSpace();
        QString name;
        if (at(u'!')) {
            ++m_pos;
            if (at(u'-') && at(u'-', 1)) {
                const qsizetype close = m_text.indexOf(QLatin1String("-->"), m_pos + 2);
                m_pos = close >= 0 ? close + 3 : m_text.size();
            } else {
                skipPast(u'>');
            }
        } else if (at(u'/')) {
            ++m_pos;
            readWord();
            skipPast(u'>');
        } else {
            name = readWord();
            // Entities count in a name too: "li&#110;k" is a link.
            if (name.contains(QLatin1Char('&')))
                name = QTextDocumentFragment::fromHtml(name).toPlainText();
            name = name.toLower();
            if (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
                readAttributes();
            skipPast(u'>');
        }
        end = std::min(m_pos, m_text.size());
        return name;
    }

private:
    bool at(QChar c, qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() && m_text.at(m_pos + ahead) == c;
    }
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace() && m_text.at(m_pos) != QChar::ParagraphSeparator)
            ++m_pos;
    }
    void skipPast(QChar c)
    {
        while (m_pos < m_text.size() && m_text.at(m_pos) != c)
            ++m_pos;
        ++m_pos;
    }
    // A word, a "double-quoted" or a 'single-quoted' one (where \' does not end it).
    QString readWord()
    {
        const qsizetype start = m_pos;
        if (at(u'"') || at(u'\'')) {
            const QChar quote = m_text.at(m_pos++);
            while (m_pos < m_text.size()) {
                const QChar c = m_text.at(m_pos++);
                if (c == quote && (quote == u'"' || m_text.at(m_pos - 2) != u'\\'))
                    return m_text.mid(start + 1, m_pos - start - 2);
            }
            return m_text.mid(start + 1);
        }
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == u'>' || (c == u'/' && at(u'>', 1)) || c == u'<' || c == u'=' || c.isSpace())
                break;
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }
    void readAttributes()
    {
        while (m_pos < m_text.size()) {
            skipSpace();
            if (at(u'>') || at(u'/') || readWord().isEmpty())
                return;
            skipSpace();
            if (at(u'=')) {
                ++m_pos;
                skipSpace();
                readWord();
            }
        }
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

// Reads nothing the HTML names, neither style sheets nor pictures: without
// an answer a document reads the name as a file of the computer.
class TextOnlyDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return QByteArray(); }
};

} // namespace

QString HTMLText::toPlainText(const QString& html)
{
    TextOnlyDocument document;
    document.setHtml(QStringLiteral("<div>") + withoutHidingTags(html) + QStringLiteral("</div>"));
    writeListMarkers(document);
    return document.toPlainText();
}

QString HTMLText::withoutHidingTags(const QString& html)
{
    TagReader reader(html);
    QString kept;
    qsizetype copied = 0;
    for (qsizetype start = html.indexOf(QLatin1Char('<')); start >= 0;) {
        qsizetype end = 0;
        const QString name = reader.readTag(start, end);
        if (name == QLatin1String("link") || name == QLatin1String("head")) {
            kept += QStringView(html).mid(copied, start - copied);
            copied = end;
        }
        start = html.indexOf(QLatin1Char('<'), end);
    }
    if (copied == 0)
        return html;
    kept += QStringView(html).mid(copied);
    return kept;
}

QString HTMLText::strippingTags(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString text = html;
    for (QRegularExpressionMatch match = tag.match(text); match.hasMatch(); match = tag.match(text))
        text.remove(match.capturedStart(), match.capturedLength());
    return text;
}
