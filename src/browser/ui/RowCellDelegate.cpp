#include "RowCellDelegate.h"

#include "uibase/ui/NamedImages.h"

#include "browser/RowRoles.h"

namespace {
constexpr int kRowHeight = 20;
constexpr int kIconSize = 16;
} // namespace

QSize RowCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kRowHeight);
    return size;
}

void RowCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    QIcon icon;
    if (const QVariant name = index.data(ImageNameRole); name.isValid())
        icon = NamedImages::image(name.toString());
    else if (const QVariant type = index.data(FileTypeRole); type.isValid())
        icon = NamedImages::iconForFileType(type.toString());
    if (!icon.isNull()) {
        option->icon = icon;
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
    option->decorationSize = QSize(kIconSize, kIconSize);
    if (index.data(GroupRole).toBool())
        option->font.setBold(true);
}
