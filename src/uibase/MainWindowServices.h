#pragma once

#include "QBView.h"

#include <QString>

#include <optional>

// What the rest of the program asks of the main window: the loading sheet and
// its bar, the spinner, the stop flag, the status line, the no-device view,
// the name sheet, view switching, menu states and sounds. Every call is made on
// the main thread; workers post them there. The stop flag alone may be read
// from any thread.
class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    // Loading sheet. A nullopt text keeps the sheet's text.
    virtual void showLoading(bool showStopButton, const std::optional<QString>& text, bool indeterminate) = 0;
    virtual void showLoadingOnMainThreadWithText(const std::optional<QString>& text) = 0;
    virtual void hideLoading() = 0;
    virtual void hideLoadingOnMainThread() = 0;
    virtual bool isLoadingShown() const = 0;
    // Copy indicator: percent 0-100; a text other than "" replaces the sheet's text.
    virtual void updateCopyIndicator(double percent, const std::optional<QString>& text) = 0;
    virtual void updateCopyIndicatorNonPercent(double value) = 0;
    virtual void setLoadingIndicatorTotaltems(long long count) = 0;
    virtual void startSpinning() = 0;
    virtual void stopSpinning() = 0;

    // The user's Stop; copy loops read it between items (any thread).
    virtual bool stopCopying() const = 0;
    virtual void setStopCopying(bool stop) = 0;
    // The next data load is a refresh.
    virtual bool forRefresh() const = 0;
    virtual void setForRefresh(bool refresh) = 0;

    // Status line and free space.
    virtual void setConnectStatusBox() = 0;
    virtual void refreshFreeSpace() = 0;

    // The view that asks for a device.
    virtual void showImageConnectDevice() = 0;
    virtual void hideImageConnectDevice() = 0;

    // Views and menus.
    virtual void showView(QBView view) = 0;
    virtual QBView currentView() const = 0;
    virtual void setADeviceIsConnected(bool connected) = 0;
    virtual bool aDeviceIsConnected() const = 0;
    virtual void setMenuStatesForDeviceConnected() = 0;
    virtual void setUndoMoveEnabled(bool enabled) = 0;
    virtual void setSearchText(const QString& text) = 0;
    // The Preferences menu item; off while a sheet such as the copy wizard is up.
    virtual void setPrefsMenuEnabled(bool enabled) = 0;
    // The toolbar; off while a photo import runs.
    virtual void disableToolBar() = 0;
    virtual void enableToolBar() = 0;

    // The one-line name sheet ("New Folder", "New BookMark", "Edit BookMark",
    // "File Renaming"): opened with a prompt and the field's text selected;
    // its OK leaves it open until it is closed.
    virtual void openInputSheet(const QString& title, const QString& prompt, const QString& text) = 0;
    virtual void closeInputSheet() = 0;

    // "Sounds/CopyEnded.aif" and "Sounds/EmptyTrash.aif".
    virtual void playSound() = 0;
    virtual void playTrash() = 0;
};
