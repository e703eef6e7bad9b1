#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

// A message's text laid out as its bubble shows it, in one place for measuring
// and drawing: lines break between words, inside a word (a long address) only
// when it does not fit a line, and at the message's own line ends; each
// paragraph keeps its own direction.
class MessageText {
public:
    MessageText(const QString& text, const QFont& font, double maxWidth);

    // The room the lines take: never wider than `maxWidth` unless a single
    // character is, and as high as all the lines.
    QSizeF size() const { return m_bounds.size(); }
    // Where each line is drawn, with the text's top left corner at (0, 0).
    QList<QRectF> lineRects() const;
    // Draws the lines with the text's top left corner at `topLeft`.
    void draw(QPainter& painter, const QPointF& topLeft) const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    QRectF m_bounds;
};
