#pragma once

#include <QVariantMap>

// What the device model asks of the column browser and its data source.
// Main thread only.
class DeviceBrowser {
public:
    virtual ~DeviceBrowser() = default;

    // The browser's data source becomes its delegate (a device is connected),
    // or the browser is left without one.
    virtual void setDataSourceAsDelegate(bool attached) = 0;
    virtual void loadColumnZero() = 0;
    // Goes back to the last location the user was at.
    virtual void setInitialPath() = 0;
    // Drops the node tree, so that it is built again from the model's rootPath.
    virtual void resetRootNodeInfo() = 0;
    // Reloads the nodes an action changed: {"action": "Renaming", "newName"},
    // {"action": "Deleting"}, {"action": "MoveFiles", "fileNamesMoved",
    // "fileNamesUnmoved"} or {"action": "CopyFilesToDevice", "paths"}.
    virtual void reloadNodesAfterAction(const QVariantMap& description) = 0;
};
