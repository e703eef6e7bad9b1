#pragma once

#include <QString>

#include <optional>

// What the device model asks of the left pane: which pane serves it, which
// row is selected (title, the title of its group and, for a shortcut, the
// shortcut itself), moving the selection and reloading the apps. Main thread only.
class DeviceLeftPane {
public:
    // A shortcut as the store keeps it.
    struct BookMark {
        int thePartition = 0;
        QString thePath;
        bool isDirectoryBook = false;
        // The bundle identifier of the app whose container holds the path.
        QString theApplication;
    };
    struct Row {
        QString title;
        // The title of the group row that holds it; empty for a top-level row.
        QString section;
        // The shortcut of a row under "Shortcuts".
        std::optional<BookMark> shortcut;
    };

    virtual ~DeviceLeftPane() = default;

    // Makes the pane of an iOS device the left pane's data source and delegate, and reloads it.
    virtual void installiOSDataSource() = 0;
    // Leaves the left pane without a data source, and reloads it.
    virtual void removeDataSource() = 0;

    virtual std::optional<Row> selectedRow() const = 0;
    virtual void selectRow(int row, bool extendSelection) = 0;
    // Returns to the previously selected row.
    virtual void cancelLeftPaneSelection() = 0;
    // Reloads the "Apps" row with its children.
    virtual void reloadApplicationItem() = 0;
};
