#pragma once

#include <QString>

// The media library as the window, the device model and the left pane see it.
// One process-wide handler serves an iOS device's library and a classic iPod's.
class iPodHandler {
public:
    virtual ~iPodHandler() = default;

    // The handler installed for the program; a library-less one until another
    // is installed.
    static iPodHandler& sharedInstance();
    static void setSharedInstance(iPodHandler* handler);

    // A library (of the device or of a classic iPod) has been loaded completely.
    virtual bool iPodFullyLoaded() const = 0;
    // A library is loaded (its toolbar state is applied again after preferences).
    virtual bool isAniPodLoaded() const = 0;
    // A load runs: the copy indicator ignores percentages meanwhile.
    virtual bool currentlyLoading() const = 0;
    // A classic iPod is present: the no-device view stays away.
    virtual bool doesARegularIpodExists() const = 0;
    // Selecting a playlist row switches the window to the media view.
    virtual bool showiPodView() const = 0;

    // Drops the loaded library.
    virtual void flushData() = 0;
    // Loads the library of the connected device, or of a mounted classic iPod.
    virtual void detectiPod() = 0;
    // Two or more characters filter the track list by title, album or artist.
    virtual void searchForString(const QString& text) = 0;
    // The media view's menu item.
    virtual void enableiPodBrowserViewMenu(bool enable) = 0;
};
