#pragma once

#include "QBiCloudApp.h"

#include <QMap>
#include <QString>

// What the device model asks of the lister of this computer's iCloud app
// folders: a scan, which reads files and may take a while, and the list it
// gave becoming the one shown.
class ICloudAppFolders {
public:
    // Bundle identifier -> app.
    using Apps = QMap<QString, QBiCloudApp>;

    virtual ~ICloudAppFolders() = default;

    // Lists the iCloud app folders again, naming them from the apps cache. Any thread.
    virtual Apps scanApps() const = 0;
    // Main thread.
    virtual void setICloudAppDic(Apps apps) = 0;
};
