#pragma once

#include <QString>

// One of this computer's iCloud app folders.
struct QBiCloudApp {
    QString bundleName;         // the row title
    QString iconPath;           // an image file
    QString documentFolderPath; // the folder opened in the file manager
    QString bundleId{};

    // One folder is one app, whatever its name or icon.
    bool operator==(const QBiCloudApp& other) const { return documentFolderPath == other.documentFolderPath; }
};
