#pragma once

#include <QString>

// A shortcut: a saved file or folder of a place on the device (the product
// folder, the media partition, the root file system or an app's container).
class QBBookmark {
public:
    // What a shortcut stands for. The same path in two apps' containers, or on
    // two partitions, is two places.
    struct Key {
        int partition = 0;
        QString application;
        QString path;

        bool operator==(const Key& other) const = default;
        // "<partition>:<app>:<path>", unique per place; the path follows the first ":/".
        QString storageKey() const;
    };

    QString theApplication;       // the bundle identifier for an app container, else ""
    QString theTitle;             // the name shown in the left pane
    QString thePath;              // the device path within its place
    int thePartition = 0;         // 0 product folder, 1 media partition, 2 root, 3 app container
    bool isDirectoryBook = false; // a folder, as the device said when the shortcut was added
    // The stored "BookMarkPosition", or how many shortcuts there were when this
    // one was added. It orders nothing: saving numbers them afresh.
    int thePosition = 0;

    Key key() const { return {thePartition, theApplication, thePath}; }
};
