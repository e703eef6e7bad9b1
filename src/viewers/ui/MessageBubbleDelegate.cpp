#include "MessageBubbleDelegate.h"

#include "viewers/MessageBubbleLayout.h"

#include "personaldata/objects/QBSms.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QTextLayout>
#include <qdrawutil.h>

#include <cmath>

namespace {
constexpr int kBubbleSide = 32;
constexpr int kBubbleCorner = 12;

const int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// The nine-part artwork of one bubble colour: the corners are kept, the edges
// and the centre stretch.
QPixmap bubbleArtwork(MessageBubbleLayout::Colour colour)
{
    static const struct {
        const char* key;
        QColor fill;
    } kArt[] = {{"bubble_grey", QColor(229, 229, 234)}, {"bubble_blue", QColor(52, 140, 250)},
                {"bubble_green", QColor(76, 200, 92)}};
    const auto& art = kArt[static_cast<int>(colour)];
    QPixmap pixmap;
    if (QPixmapCache::find(QString::fromLatin1(art.key), &pixmap))
        return pixmap;
    pixmap = QPixmap(kBubbleSide, kBubbleSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(art.fill.darker(115), 1));
    painter.setBrush(art.fill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, kBubbleSide - 1, kBubbleSide - 1), kBubbleCorner, kBubbleCorner);
    painter.end();
    QPixmapCache::insert(QString::fromLatin1(art.key), pixmap);
    return pixmap;
}

// A picture that cannot be read counts as one of size zero.
QPixmap picture(const QString& path)
{
    QPixmap pixmap;
    if (path.isEmpty() || QPixmapCache::find(path, &pixmap))
        return pixmap;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    pixmap = QPixmap::fromImage(reader.read());
    if (!pixmap.isNull())
        QPixmapCache::insert(path, pixmap);
    return pixmap;
}
} // namespace

MessageBubbleDelegate::MessageBubbleDelegate(MessageAt messageAt, AllShown allShown, RowHeight rowHeight,
                                             QObject* parent)
    : QStyledItemDelegate(parent), m_messageAt(std::move(messageAt)), m_allShown(std::move(allShown)),
      m_rowHeight(std::move(rowHeight))
{
}

QSize MessageBubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(option.rect.width(), m_rowHeight(index.row(), option.rect.width()));
}

QFont MessageBubbleDelegate::textFont()
{
    QFont font;
    font.setPointSize(13);
    return font;
}

double MessageBubbleDelegate::textWidth(const QString& text, double width)
{
    const QFontMetricsF metrics(textFont());
    return metrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e9), kTextFlags, text).width();
}

int MessageBubbleDelegate::lineCount(const QString& text, int width)
{
    if (text.isEmpty())
        return 0;
    // A layout runs paragraphs together: the message's own line breaks count as lines.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines, textFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        ++count;
    }
    layout.endLayout();
    return count;
}

void MessageBubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::shared_ptr<const QBSms> message = m_messageAt(index.row());
    if (!message)
        return;
    const QRectF frame = option.rect;
    const QPixmap image = message->hasImage() ? picture(message->imageBubblePath()) : QPixmap();
    const double width = message->hasText() ? textWidth(message->messageText(), frame.width() - 60) : 0;
    const MessageBubbleLayout layout =
        MessageBubbleLayout::make(frame, message->isReceived(), message->isImessage(), message->hasText(),
                                  message->hasImage(), width, image.isNull() ? QSizeF() : QSizeF(image.size()));
    if (layout.empty)
        return;

    painter->save();
    painter->setClipRect(option.rect);
    const auto drawPicture = [&] {
        if (layout.picture && !image.isNull())
            painter->drawPixmap(layout.picture->topLeft(), image);
    };
    const auto drawDateLine = [&] {
        QFont font;
        font.setPointSize(10);
        painter->setFont(font);
        painter->setPen(QColor(170, 170, 170));
        painter->drawText(layout.dateLine, Qt::AlignHCenter | Qt::AlignTop,
                          MessageBubbleLayout::dateLineText(*message, m_allShown()));
    };
    if (layout.pictureFirst)
        drawPicture();
    if (layout.bubble) {
        const QRect bubble = layout.bubble->toAlignedRect();
        const QMargins corners(kBubbleCorner, kBubbleCorner, kBubbleCorner, kBubbleCorner);
        qDrawBorderPixmap(painter, bubble, corners, bubbleArtwork(layout.colour));
    }
    if (layout.text) {
        painter->setFont(textFont());
        painter->setPen(layout.colour == MessageBubbleLayout::Colour::Grey ? Qt::black : Qt::white);
        painter->drawText(*layout.text, kTextFlags, message->messageText());
    }
    drawDateLine();
    if (!layout.pictureFirst)
        drawPicture();
    painter->restore();
}
