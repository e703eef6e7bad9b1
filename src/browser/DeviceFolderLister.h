#pragma once

#include <functional>
#include <string>
#include <vector>

// One entry of a device folder.
struct DeviceFolderEntry {
    std::string name;
    bool isDirectory = false; // a folder, or a link to one
    bool isLink = false;
};

// What listing a device folder came to.
struct DeviceFolderListing {
    enum class Outcome {
        Listed,
        // The folder cannot be listed (gone, not a folder, not allowed), or no device is connected.
        Refused,
        // The device is connected but stopped answering: the folder may be
        // as it was, and nothing is known of it now.
        NotAnswering,
    };
    Outcome outcome = Outcome::Refused;
    // When listed.
    std::vector<DeviceFolderEntry> entries;
};

// Lists device folders of the current place for the file tree. Called on
// worker threads, one listing at a time per folder.
class DeviceFolderLister {
public:
    virtual ~DeviceFolderLister() = default;

    // The entries `wanted` accepts, in the device's order, each with its kind.
    virtual DeviceFolderListing listFolder(const std::string& path,
                                           const std::function<bool(const std::string& name)>& wanted) = 0;
};
