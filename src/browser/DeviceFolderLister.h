#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// One entry of a device folder.
struct DeviceFolderEntry {
    std::string name;
    bool isDirectory = false; // a folder, or a link to one
    bool isLink = false;
};

// Lists device folders of the current place for the file tree. Called on
// worker threads, one listing at a time per folder.
class DeviceFolderLister {
public:
    virtual ~DeviceFolderLister() = default;

    // The entries `wanted` accepts, in the device's order, each with its kind;
    // nothing when the folder cannot be listed.
    virtual std::optional<std::vector<DeviceFolderEntry>>
    listFolder(const std::string& path, const std::function<bool(const std::string& name)>& wanted) = 0;
};
