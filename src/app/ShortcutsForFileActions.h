#pragma once

#include "shell/FileActionsShortcuts.h"

// The left pane's shortcuts as the main window's actions ask for them. The
// pane for an iOS device is made after the actions, so it is reached when
// asked for.
class ShortcutsForFileActions : public FileActionsShortcuts {
public:
    std::optional<Row> selectedRow() const override;
    void addBookMark(const QString& path, bool isDirectory, const QString& name) override;
    void editBookMark(const QString& name) override;
    void deleteBookMark(const QBBookmark::Key& shortcut) override;
};
