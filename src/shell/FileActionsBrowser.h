#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// What the main window's file actions ask of the column browser and its data
// source. Main thread only.
class FileActionsBrowser {
public:
    struct Node {
        QString absolutePath;
        bool isDirectory = false;
    };

    virtual ~FileActionsBrowser() = default;

    // The nodes of the selected rows, in the browser's order.
    virtual QList<Node> selectedNodes() const = 0;
    // The column that holds them; 0 without a selection.
    virtual int selectedColumn() const = 0;
    // Re-reads the device after an action ({"action": ..., ...}).
    virtual void reloadNodesAfterAction(const QVariantMap& action) = 0;
    // Re-reads the place from its root folder and returns to the path.
    virtual void refreshBrowser() = 0;
    // Opens the first selected file on this computer.
    virtual void openFileOnDevice() = 0;
};
