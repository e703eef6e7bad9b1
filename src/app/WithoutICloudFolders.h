#pragma once

#include "browser/ICloudAppFolders.h"

// The program has no source of iCloud app folders on this system, so it has
// none to list.
class WithoutICloudFolders : public ICloudAppFolders {
public:
    void getApps() override {}
};
