#include "ShortcutsForFileActions.h"

#include "browser/QBOutlineViewDataSourceForiOS.h"

namespace {
QBOutlineViewDataSourceForiOS& pane()
{
    return QBOutlineViewDataSourceForiOS::sharedInstance();
}
} // namespace

std::optional<FileActionsShortcuts::Row> ShortcutsForFileActions::selectedRow() const
{
    const std::optional<LeftPanePlace> place = pane().selectedPlace();
    if (!place)
        return std::nullopt;
    Row row{place->title, place->group, std::nullopt};
    if (place->shortcut)
        row.shortcut = place->shortcut->key();
    return row;
}

void ShortcutsForFileActions::addBookMark(const QString& path, bool isDirectory, const QString& name)
{
    pane().addBookMark(path, isDirectory, name);
}

void ShortcutsForFileActions::editBookMark(const QString& name)
{
    pane().editBookMark(name);
}

void ShortcutsForFileActions::deleteBookMark(const QBBookmark::Key& shortcut)
{
    pane().deleteBookMark(shortcut);
}
