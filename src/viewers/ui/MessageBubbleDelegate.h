#pragma once

#include <QFont>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class PictureCache;
class QBSms;

// Paints a row of the messages table as a chat bubble: the bubble with the
// message text, the picture under it and a small date line centred above. On
// a selected row the date line takes the selection's text colour.
class MessageBubbleDelegate : public QStyledItemDelegate {
public:
    // The message of a row (none outside the displayed list) and whether all
    // conversations are shown.
    using MessageAt = std::function<std::shared_ptr<const QBSms>(int row)>;
    using AllShown = std::function<bool()>;
    // The height of a row in a column of a width.
    using RowHeight = std::function<int(int row, int width)>;

    // The pictures come from `pictures`, which paints them once they are read.
    MessageBubbleDelegate(MessageAt messageAt, AllShown allShown, RowHeight rowHeight, PictureCache& pictures,
                          QObject* parent = nullptr);

    // The font message texts are drawn and measured in.
    static QFont textFont();
    // The height a text takes in that font within `width`, as it is drawn.
    static double textHeight(const QString& text, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    MessageAt m_messageAt;
    AllShown m_allShown;
    RowHeight m_rowHeight;
    PictureCache& m_pictures;
};
