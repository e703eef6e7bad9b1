#pragma once

#include "device/model/QBiCloudApp.h"

#include <vector>

// The iCloud app folders of this computer, as last scanned; the left panes list them.
class ICloudAppList {
public:
    virtual ~ICloudAppList() = default;

    // In no particular order.
    virtual std::vector<QBiCloudApp> iCloudApps() const = 0;
};
