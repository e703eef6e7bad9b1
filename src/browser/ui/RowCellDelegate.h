#pragma once

#include <QStyledItemDelegate>

// Draws a row of the left pane or of the column browser: a 16-point icon (a
// named image, or the desktop's icon for its kind of file) left of the title,
// 20 points high; section headers in bold.
class RowCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
