#pragma once

#include "browser/QBBookmark.h"

#include <QString>

#include <optional>

// What the main window's shortcut actions ask of the left pane. Main thread.
class FileActionsShortcuts {
public:
    // The left pane's selected row.
    struct Row {
        QString title;
        QString parentTitle; // "" for a top-level row
        std::optional<QBBookmark::Key> shortcut;
    };

    virtual ~FileActionsShortcuts() = default;

    virtual std::optional<Row> selectedRow() const = 0;
    // Each reports its own failures.
    virtual void addBookMark(const QString& path, bool isDirectory, const QString& name) = 0;
    // Renames the shortcut of the selected row.
    virtual void editBookMark(const QString& name) = 0;
    virtual void deleteBookMark(const QBBookmark::Key& shortcut) = 0;
};
