#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The device data and the small disks with which a backup is tried on a disk
// that cannot hold it.
namespace fulldisks {

inline constexpr std::size_t kFileSize = 1024 * 1024;
// Four files of kFileSize, which every backup sends whole.
inline constexpr std::size_t kData = 4 * kFileSize;

// Writes the device's files with `write` (path under the device's folder, contents).
inline void writeData(const std::function<void(const std::string&, const std::string&)>& write)
{
    for (const char seed : {'a', 'b', 'c', 'd'})
        write(std::string("BackupSource/MediaDomain/Media/DCIM/") + seed + ".JPG", std::string(kFileSize, seed));
}

struct Disk {
    const char* name;
    std::size_t bytes;
    // The start of what the user reads after "the disk is full. ".
    std::string said;
};

// Room for a backup and a third more, which the next backup fills; then room
// for a backup and little more, too little to begin the next one.
inline std::vector<Disk> disks()
{
    return {{"filled", kData + kData / 3, "The backup filled the disk mounted at "},
            {"too small", kData + 128 * 1024, "The backup needs "}};
}

} // namespace fulldisks
