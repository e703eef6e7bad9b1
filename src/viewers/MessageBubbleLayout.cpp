/*
 * Turns a row's frame and the measured sizes of its text and picture into rectangles for painting,
 * without measuring or drawing anything itself. The horizontal offsets depend on the side the
 * message sits on, the vertical ones on whether text and picture share the row. The line above the
 * bubble is composed separately, from the message record.
 */
#include "MessageBubbleLayout.h"

#include "RecordDateText.h"

#include "personaldata/objects/QBSms.h"

#include <algorithm>

MessageBubbleLayout MessageBubbleLayout::make(const QRectF& frame, bool isReceived, bool isImessage, bool hasText,
                                              bool hasImage, const QSizeF& textSize, const QSizeF& pictureSize)
{
    MessageBubbleLayout layout;
    if (!hasText && !hasImage)
        return layout;
    layout.empty = false;
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    // The minimum applies to the width alone: a text 8 wide gets a bubble of 20 + 26 = 46.
    const double t = std::max(textSize.width(), 20.0), th = textSize.height();
    const double iw = hasImage ? pictureSize.width() : 0, ih = hasImage ? pictureSize.height() : 0;
    layout.dateLine = QRectF(x, y - 2, w, h);
    layout.colour = isReceived ? Colour::Grey : isImessage ? Colour::Blue : Colour::Green;
    layout.pictureFirst = !hasText;
    if (isReceived) {
        if (hasText) {
            // With h = 200 and ih = 100 the bubble ends at y + 88 and the picture starts at y +
            // 97, which leaves 9 between them. Without a picture the bubble ends at y + 198.
            layout.bubble = QRectF(x + 5, y + 12, t + 26, hasImage ? h - ih - 24 : h - 14);
            layout.text = hasImage ? QRectF(x + 21, y + 18, t, th) : QRectF(x + 20, y + 18, t, th);
        }
        if (hasImage)
            layout.picture = QRectF(x + 3, hasText ? y + h - 3 - ih : y + 10, iw, ih);
    } else {
        if (hasText) {
            layout.bubble = QRectF(w - t - 35, y + 12, t + 26, hasImage ? h - ih - 24 : h - 14);
            layout.text = hasImage ? QRectF(w - t - 26, y + 18, t, th) : QRectF(w - t - 24, y + 20, t, th);
        }
        if (hasImage)
            layout.picture = QRectF(x + w - iw - 7, hasText ? y + h - ih - 3 : y + 10, iw, ih);
    }
    return layout;
}

QString MessageBubbleLayout::dateLineText(const QBSms& message, bool allConversations)
{
    // The tables' date format, so that a message reads the same everywhere.
    const QString date = message.theDate().isValid() ? RecordDateText::text(message.theDate(), true) : QString();
    if (!allConversations)
        return date;
    const QString line = message.isReceived() ? QStringLiteral("%1 from %2") : QStringLiteral("%1 to %2");
    // Both values go in with one call, so a "%1" inside a name stays as it is. Without a date, "
    // from Ann" is trimmed to "from Ann".
    return line.arg(date, message.fromContact()).trimmed();
}
