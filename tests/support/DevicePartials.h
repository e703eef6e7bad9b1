#pragma once

#include "device/PathFunctions.h"

#include <fnmatch.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

// The partial files that uploads to `devicePath` have on a simulated device,
// whose "/" is the folder `partition` ("<device>/Media"): their names are made
// as they are written, so they are found by what they have in common.
inline std::vector<std::string> devicePartials(const std::string& partition, const std::string& devicePath)
{
    const std::string pattern = std::filesystem::path(partialDevicePath(devicePath, "*")).filename().string();
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(partition + parentFolder(devicePath), error))
        if (::fnmatch(pattern.c_str(), entry.path().filename().c_str(), 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

} // namespace testsupport
