#pragma once

#include "browser/ICloudAppFolders.h"

// This system keeps no iCloud app folders on the computer, so there are none
// to list.
class WithoutICloudFolders : public ICloudAppFolders {
public:
    void getApps() override {}
};
