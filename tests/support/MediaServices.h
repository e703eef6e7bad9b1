#pragma once

#include "media/MediaLibraryHandler.h"
#include "media/iPodHelper.h"

#include "platform/Workers.h"
#include "support/MediaFakes.h"
#include "support/WindowServices.h"

#include <filesystem>

namespace testsupport {

// The media library's handler over the window's services, with no classic
// iPod disk mounted and as much free space as freeBytes says.
struct MediaServices : WindowServices<> {
    MediaServices() { std::filesystem::create_directories(temp.file("tmp")); }

    // One poll of the watcher, waited for: it looks at the disks on a worker.
    bool pollWatcher()
    {
        watcher.checkForDevice();
        return dispatcher.runUntil([this] { return !watcher.isPolling(); });
    }

    double freeBytes = 1e12;
    NoDisks disks;
    iPodHelper watcher{disks, dispatcher, platform::Workers::sharedInstance(), 0};
    MediaLibraryHandler handler{{dispatcher, platform::Workers::sharedInstance(), workspace, window, alertManager, logs,
                                 watcher, temp.file("tmp"), [this](const QString&) { return freeBytes; }}};
};

} // namespace testsupport
