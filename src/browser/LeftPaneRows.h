#pragma once

#include "LeftPaneModel.h"

#include <QCollator>

class ICloudAppList;

// The rows both left panes show alike: the section rows with their images and
// the iCloud app folders.
class LeftPaneRows {
public:
    // A top-level row with the image of its section (none for an unknown title).
    static LeftPaneRow sectionRow(const QString& title);
    // The iCloud folders sorted by name, each with its own icon; none without a list.
    static std::vector<LeftPaneRow> iCloudRows(const ICloudAppList* list);
    // Sorts without regard to case, in the user's language.
    static void sortByTitle(std::vector<QString>& titles);
    // Compares as the lists of the left pane and the browser sort: without
    // regard to case, in the user's language.
    static QCollator caseInsensitiveCollator();
};
