#pragma once

// What the device model asks of the lister of this computer's iCloud app
// folders. Main thread only.
class ICloudAppFolders {
public:
    virtual ~ICloudAppFolders() = default;

    // Lists the iCloud app folders again, naming them from the apps cache.
    virtual void getApps() = 0;
};
