#pragma once

#include <optional>
#include <string>

namespace platform::mobiledevice {

// One file system of a simulated device: a host folder that no device path may
// leave. Paths are resolved one component at a time with lstat(); links are
// followed as the device would (an absolute target starts at the partition's
// root), and a path with ".." or a link that climbs above the root is refused.
class SimulatedPartition {
public:
    // An invalid partition when the folder does not exist.
    explicit SimulatedPartition(const std::string& folder);

    bool isValid() const { return !m_root.empty(); }
    const std::string& root() const { return m_root; }

    // The host path of a device path, or nothing when the path leaves the
    // partition or a folder on the way is missing. The last component is followed
    // only with `followLast`; it need not exist.
    std::optional<std::string> resolve(const std::string& devicePath, bool followLast) const;

    // The device path in one spelling: "/" + components, without "." or empty ones.
    static std::string normalise(const std::string& devicePath);

private:
    std::string m_root;
};

} // namespace platform::mobiledevice
