#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace platform::mobiledevice {

// One file system of a simulated device: a host folder that no device path may
// leave. Links are followed as the device would (an absolute target starts at
// the partition's root), and a path with ".." or a link that climbs above the
// root is refused. Paths are opened relative to a descriptor of the root, so
// a folder renamed or linked elsewhere meanwhile cannot lead out of it.
class SimulatedPartition {
public:
    // An invalid partition when the folder does not exist.
    explicit SimulatedPartition(const std::string& folder);

    bool isValid() const { return m_rootFd != nullptr; }
    const std::string& root() const { return m_root; }

    // open(2) of a device path inside the partition, its last component followed;
    // -1 (errno set) when it cannot be opened or would leave the partition.
    int open(const std::string& devicePath, int flags, mode_t mode = 0) const;
    // open(2) of a device folder (O_DIRECTORY added), as open() does; `linkFree`
    // says whether the path came to it without following a link: only such a
    // folder may be kept open and confirmed later with leadsTo().
    int openFolder(const std::string& devicePath, int flags, bool& linkFree) const;
    // Whether a device path leads to the folder with this identity now. The
    // host's own walk of the path (which may take links the device would not)
    // only confirms a folder already open inside the partition; it reaches nothing.
    bool leadsTo(const std::string& devicePath, dev_t device, ino_t inode) const;

    // The device path in one spelling: "/" + components, without "." or empty ones.
    static std::string normalise(const std::string& devicePath);

private:
    // The host path of a device path, every link followed, or nothing when the
    // path leaves the partition or a folder on the way is missing; the last
    // component need not exist. One lstat() per component: for the paths the
    // kernel cannot resolve beneath the root on its own.
    std::optional<std::string> resolveByHand(const std::string& devicePath) const;

    std::string m_root;
    std::shared_ptr<const int> m_rootFd;
};

} // namespace platform::mobiledevice
