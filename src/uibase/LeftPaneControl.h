#pragma once

#include <QString>

// What the main window does to the left pane.
class LeftPaneControl {
public:
    virtual ~LeftPaneControl() = default;

    // Installs the pane shown without a device, reloads it and expands its
    // "iCloud Apps" row.
    virtual void installNoDeviceDataSource() = 0;
    virtual void deselectAll() = 0;
    // Enables or disables the pane and each of its rows.
    virtual void setRowsEnabled(bool enabled) = 0;
};
