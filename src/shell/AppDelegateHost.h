#pragma once

#include "browser/BrowserLocation.h"

#include <QString>

// What the application delegate asks of the main window and the device model:
// the left pane's opening, the attached sheet at quit, the window's saved frame
// and, for the last location, the current place and where the user is in it.
class AppDelegateHost : public BrowserLocation {
public:
    virtual void expandSplitView() = 0;
    virtual void collapseSplitView() = 0;
    // Ends and closes the sheet attached to the main window, if there is one.
    virtual void endAttachedSheet() = 0;
    // The main window keeps its frame under this name and takes it back now.
    virtual void setFrameAutosaveName(const QString& name) = 0;

    virtual bool isDeviceConnected() const = 0;
    virtual int rootPartition() const = 0;
};
