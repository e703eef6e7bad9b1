#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QBSms;

// Where a message row's bubble, text, picture and date line go, in the
// coordinates of the messages table (y grows downwards). Received messages sit
// on the left in grey, sent ones on the right, blue as iMessage and green
// otherwise; the picture goes under the text, the date line is centred over
// the row.
struct MessageBubbleLayout {
    enum class Colour { Grey, Blue, Green };

    // A row with text is this much higher than its text: the text starts at
    // most 20 below the row's top, and keeps 4 above the bubble's bottom edge,
    // which ends 2 above the row's bottom.
    static constexpr int kTextMargins = 26;
    // The height of a row whose text takes one line or less.
    static constexpr int kOneLineRowHeight = 50;

    // Nothing is drawn for a message without text and picture.
    bool empty = true;
    std::optional<QRectF> bubble;
    Colour colour = Colour::Grey;
    std::optional<QRectF> text;
    std::optional<QRectF> picture;
    QRectF dateLine;
    // The picture is painted before the date line (pictures without text).
    bool pictureFirst = false;

    // `textSize`: the room the text takes in the table's font within the
    // row's width less 60 (at least 20 wide is used); `pictureSize`: the
    // picture's shown size, empty when it cannot be read.
    static MessageBubbleLayout make(const QRectF& frame, bool isReceived, bool isImessage, bool hasText, bool hasImage,
                                    const QSizeF& textSize, const QSizeF& pictureSize);

    // The date line: the date alone, or with the correspondent while all
    // conversations are shown ("<date> from <name>", "<date> to <name>").
    // An undated message has an empty date.
    static QString dateLineText(const QBSms& message, bool allConversations);
};
