/*
 * Breaks a message into lines once, in the constructor, and keeps the layout with the united
 * bounds of its lines. The size comes from those bounds. Line rectangles and drawing both subtract
 * the bounds' corner, so what is measured matches what is painted.
 */
#include "MessageText.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>

MessageText::MessageText(const QString& text, const QFont& font, double maxWidth)
{
    // A layout runs paragraphs together: the message's own line ends break lines.
    QString lines = text;
    // The pair has to go first: replaced one by one, its two characters would give two line
    // breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'))
        .replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout = std::make_unique<QTextLayout>(lines, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    const double width = std::max(maxWidth, 1.0);
    double y = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        // Setting the width fills the line with text, so it must come before the height is read.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout->endLayout();
    // Right-to-left lines sit at the right of the width: the bounds start at the leftmost line.
    for (int i = 0; i < m_layout->lineCount(); ++i)
        m_bounds = m_bounds.united(m_layout->lineAt(i).naturalTextRect());
}

QList<QRectF> MessageText::lineRects() const
{
    QList<QRectF> rects;
    for (int i = 0; i < m_layout->lineCount(); ++i)
        rects << m_layout->lineAt(i).naturalTextRect().translated(-m_bounds.topLeft());
    return rects;
}

void MessageText::draw(QPainter& painter, const QPointF& topLeft) const
{
    m_layout->draw(&painter, topLeft - m_bounds.topLeft());
}
