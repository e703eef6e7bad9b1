#pragma once

#include <Qt>

// The data both panes' models give their rows beside the title.
enum RowRole : int {
    ImageNameRole = Qt::UserRole + 1, // a named image of the program
    FileTypeRole,                     // an extension: the desktop's icon for that kind of file
    GroupRole,                        // a section header
};
