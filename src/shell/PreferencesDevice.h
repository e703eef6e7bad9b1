#pragma once

// What saving the preferences brings in line besides the main window: the
// device model with its left pane and column browser, and the media library.
// Main thread, except getAppListingDic.
class PreferencesDevice {
public:
    virtual ~PreferencesDevice() = default;

    // The session takes "displaySyncInProgressMessage" again.
    virtual void setShowSync() = 0;
    // The value of "showAllApps" the apps were last listed with.
    virtual bool showAllApps() const = 0;
    // Lists the apps again; runs on a worker.
    virtual void getAppListingDic() = 0;
    // The value of "showRootForApps" the current app container was opened with.
    virtual bool showRootForApp() const = 0;
    virtual int rootPartition() const = 0;
    // Opens the place of the left pane's selected row again, and the browser's first column.
    virtual void connectToProperPartition() = 0;
    virtual void loadColumnZero() = 0;
    // The value of "showFileSystemOnLeftPane" the left pane was built with.
    virtual bool showFileSystemOnLeftPane() const = 0;
    // Rebuilds the left pane's groups with the stored value, reloads the pane
    // and expands "File System".
    virtual void rebuildLeftPane() = 0;
    virtual bool isDeviceConnected() const = 0;
    virtual bool isAniPodLoaded() const = 0;
};
