#pragma once

#include <QStringList>

// The groups and rows of the left pane for one device: the top-level groups,
// the rows of "File System" and the rows of "Data". The rows of the other
// groups come from the apps, the shortcuts, the media library, the photos and
// the iCloud folders.
class LeftPaneContents {
public:
    // What the rows depend on, as the device session reports it.
    struct Device {
        bool jailbroken = false;   // the root file system is reachable
        bool hasPhoneData = false; // iOS 5 or later, or an iPhone
        bool isNotIPad = false;
        bool isIPhone = false;
    };

    static LeftPaneContents build(const Device& device, bool showFileSystemOnLeftPane);

    QStringList parentContentArray;
    QStringList foldersArray;
    QStringList contentsArray;
};
