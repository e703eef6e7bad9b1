#pragma once

#include <optional>
#include <string>
#include <vector>

// Where classic iPods are found: the file systems mounted now, those of them
// on removable drives, and the iPod disks that are plugged in but not
// mounted, which can be mounted on request.
class ClassicIPodDisks {
public:
    struct MountedFileSystem {
        std::string device;
        std::string mountPoint;
    };

    virtual ~ClassicIPodDisks() = default;

    // The mount table only: no mounted file system is touched. Any thread.
    virtual std::vector<MountedFileSystem> mountedFileSystems() = 0;
    // Mount points of file systems on removable drives; main thread, never waits.
    virtual std::vector<std::string> removableMountPoints() = 0;
    // Devices of plugged-in iPod disks that are not mounted; main thread, never waits.
    virtual std::vector<std::string> unmountediPods() = 0;
    // Mounts the device and returns its mount point; nothing, with why, on
    // failure. Runs on a worker and may take seconds.
    virtual std::optional<std::string> mount(const std::string& device, std::string& error) = 0;
};
