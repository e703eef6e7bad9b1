#include "StringDrawing.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace SRVD {

std::uint64_t numberOfLinesForStringDrawing(const QString& text, const QFont& font, double width)
{
    if (text.isEmpty())
        return 0;
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setTextWidth(width);
    document.setPlainText(text);
    document.documentLayout();
    std::uint64_t lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The empty block after a final line break holds no glyph.
        if (!block.next().isValid() && block.length() == 1 && block != document.begin())
            break;
        lines += static_cast<std::uint64_t>(block.layout()->lineCount());
    }
    return lines;
}

} // namespace SRVD
