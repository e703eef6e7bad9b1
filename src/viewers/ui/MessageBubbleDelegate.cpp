/*
 * Paints each message row as a chat bubble and reports the row's height to the view. Painting goes
 * from the row's message and picture, through measuring the text, to MessageBubbleLayout, which
 * decides where each part goes; the drawing code only follows that result. Text is measured and
 * drawn through the same MessageText and font, so a height computed for a given width agrees with
 * what is painted at that width. Bubble backgrounds are drawn once per colour and then shared
 * through QPixmapCache.
 */
#include "MessageBubbleDelegate.h"

#include "viewers/MessageBubbleLayout.h"
#include "viewers/MessageText.h"
#include "viewers/PictureCache.h"

#include "personaldata/objects/QBSms.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <qdrawutil.h>

#include <optional>

namespace {
constexpr int kBubbleSide = 32;
// Two corners of 12 out of a side of 32 leave a middle strip of 8 pixels, which is the part that
// stretches.
constexpr int kBubbleCorner = 12;

// The nine-part artwork of one bubble colour: the corners are kept, the edges
// and the centre stretch.
QPixmap bubbleArtwork(MessageBubbleLayout::Colour colour)
{
    static const struct {
        const char* key;
        QColor fill;
    } kArt[] = {{"bubble_grey", QColor(229, 229, 234)},
                {"bubble_blue", QColor(52, 140, 250)},
                {"bubble_green", QColor(76, 200, 92)}};
    // The enumerator's value is the index, so the table has to stay in the order of Colour and
    // hold an entry for each of its values.
    const auto& art = kArt[static_cast<int>(colour)];
    QPixmap pixmap;
    // The cache may drop a pixmap when it is full, so a miss can happen at any time and simply
    // draws the artwork again.
    if (QPixmapCache::find(QString::fromLatin1(art.key), &pixmap))
        return pixmap;
    pixmap = QPixmap(kBubbleSide, kBubbleSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(art.fill.darker(115), 1));
    painter.setBrush(art.fill);
    // The outline is one pixel wide and centred on the path. The half-pixel inset makes it run
    // from 0.5 to 31.5, so the line covers whole pixels and stays inside the pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, kBubbleSide - 1, kBubbleSide - 1), kBubbleCorner, kBubbleCorner);
    painter.end();
    QPixmapCache::insert(QString::fromLatin1(art.key), pixmap);
    return pixmap;
}

} // namespace

MessageBubbleDelegate::MessageBubbleDelegate(MessageAt messageAt, AllShown allShown, RowHeight rowHeight,
                                             PictureCache& pictures, QObject* parent)
    : QStyledItemDelegate(parent), m_messageAt(std::move(messageAt)), m_allShown(std::move(allShown)),
      m_rowHeight(std::move(rowHeight)), m_pictures(pictures)
{
}

QSize MessageBubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The height depends on the width because a narrower column wraps the text into more lines.
    return QSize(option.rect.width(), m_rowHeight(index.row(), option.rect.width()));
}

QFont MessageBubbleDelegate::textFont()
{
    QFont font;
    font.setPointSize(13);
    return font;
}

double MessageBubbleDelegate::textHeight(const QString& text, int width)
{
    return MessageText(text, textFont(), width).size().height();
}

void MessageBubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::shared_ptr<const QBSms> message = m_messageAt(index.row());
    if (!message)
        return;
    const QRectF frame = option.rect;
    // A picture still being read is painted once it is there.
    const QImage image = message->hasImage() ? m_pictures.picture(message->imageBubblePath()).value_or(QImage())
                                             : QImage();
    // Text wraps 60 narrower than the row, so a row 400 wide gives lines of at most 340. A caller
    // of textHeight() has to pass that reduced width to get the height painted here.
    const std::optional<MessageText> text = message->hasText()
                                                ? std::optional<MessageText>(std::in_place, message->messageText(),
                                                                             textFont(), frame.width() - 60)
                                                : std::nullopt;
    // A picture that is not there yet is still announced as present, but with an empty size.
    const MessageBubbleLayout layout = MessageBubbleLayout::make(
        frame, message->isReceived(), message->isImessage(), message->hasText(), message->hasImage(),
        text ? text->size() : QSizeF(), image.isNull() ? QSizeF() : QSizeF(image.size()));
    if (layout.empty)
        return;

    // The view uses the same painter for other cells, so the clip, font and pen set below are
    // undone at the end.
    painter->save();
    painter->setClipRect(option.rect);
    const auto drawPicture = [&] {
        if (layout.picture && !image.isNull())
            painter->drawImage(layout.picture->topLeft(), image);
    };
    const auto drawDateLine = [&] {
        QFont font;
        font.setPointSize(10);
        painter->setFont(font);
        // Grey is not read on the selection's colour.
        painter->setPen(option.state.testFlag(QStyle::State_Selected)
                            ? option.palette.color(QPalette::Active, QPalette::HighlightedText)
                            : QColor(140, 140, 140));
        painter->drawText(layout.dateLine, Qt::AlignHCenter | Qt::AlignTop,
                          MessageBubbleLayout::dateLineText(*message, m_allShown()));
    };
    // The order decides what covers what: the picture goes either beneath the bubble, text and
    // date line, or on top of them.
    if (layout.pictureFirst)
        drawPicture();
    if (layout.bubble) {
        // Rounds outwards to whole pixels, so the bubble is not smaller than the layout asked for.
        const QRect bubble = layout.bubble->toAlignedRect();
        const QMargins corners(kBubbleCorner, kBubbleCorner, kBubbleCorner, kBubbleCorner);
        qDrawBorderPixmap(painter, bubble, corners, bubbleArtwork(layout.colour));
    }
    if (layout.text && text) {
        painter->setPen(layout.colour == MessageBubbleLayout::Colour::Grey ? Qt::black : Qt::white);
        text->draw(*painter, layout.text->topLeft());
    }
    drawDateLine();
    if (!layout.pictureFirst)
        drawPicture();
    painter->restore();
}
