#pragma once

#include <QIcon>
#include <QString>

// The program's named images ("FolderForOutline", "iPod_Icon", "Folder", ...)
// and the desktop's icons for kinds of file.
class NamedImages {
public:
    // The resource "Images/<name>.png" when the program ships one, else the
    // desktop theme's icon for what it shows.
    static QIcon image(const QString& name);
    // The desktop's icon for files with that extension.
    static QIcon iconForFileType(const QString& extension);
};
