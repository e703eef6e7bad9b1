#pragma once

#include <QString>

#include <optional>

// What the application delegate asks of the main window and the device model:
// the left pane's opening, the attached sheet at quit, the window's saved frame
// and the parts of the last location.
class AppDelegateHost {
public:
    virtual ~AppDelegateHost() = default;

    virtual void expandSplitView() = 0;
    virtual void collapseSplitView() = 0;
    // Ends and closes the sheet attached to the main window, if there is one.
    virtual void endAttachedSheet() = 0;
    // The main window keeps its frame under this name and takes it back now.
    virtual void setFrameAutosaveName(const QString& name) = 0;

    virtual bool isDeviceConnected() const = 0;
    virtual int rootPartition() const = 0;
    // The browser's current path, components joined by "/".
    virtual std::optional<QString> browserPath() const = 0;
    // The title of the left pane's selected row.
    virtual std::optional<QString> selectedLeftPaneTitle() const = 0;
    // The selected left-pane row is a shortcut.
    virtual bool isBookMark() const = 0;
};
