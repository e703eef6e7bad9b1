#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform::mobiledevice {

// One file system of a simulated device: a host folder that no device path may
// leave. Links are followed as the device would (an absolute target starts at
// the partition's root), and a path with ".." or a link that climbs above the
// root is refused. Paths are opened relative to a descriptor of the root, so
// a folder renamed or linked elsewhere meanwhile cannot lead out of it.
class SimulatedPartition {
public:
    // The folder that holds a device path's last component, open for *at()
    // calls, and that component's name (empty for the root itself).
    class Location {
    public:
        Location(int folder, std::string name) : m_folder(folder), m_name(std::move(name)) {}
        Location(Location&& other) noexcept
            : m_folder(std::exchange(other.m_folder, -1)), m_name(std::move(other.m_name))
        {
        }
        Location& operator=(Location&&) = delete;
        ~Location();

        int folder() const { return m_folder; }
        const std::string& name() const { return m_name; }

    private:
        int m_folder;
        std::string m_name;
    };

    // An invalid partition when the folder does not exist.
    explicit SimulatedPartition(const std::string& folder);

    bool isValid() const { return m_rootFd != nullptr; }
    const std::string& root() const { return m_root; }

    // open(2) of a device path inside the partition, its last component followed;
    // -1 (errno set) when it cannot be opened or would leave the partition.
    int open(const std::string& devicePath, int flags, mode_t mode = 0) const;
    // Where the last component of a device path is; nothing when a folder on the
    // way is missing or the path leaves the partition.
    std::optional<Location> locate(const std::string& devicePath) const;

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
