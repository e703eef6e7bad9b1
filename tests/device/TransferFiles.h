#pragma once

#include "device/iOSDevice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

// Contents and checks shared by the copy tests.
namespace transferfiles {

constexpr std::size_t MiB = 1024 * 1024;

// Bytes that differ along the file and with the seed.
inline std::string pattern(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 31 % 251);
    return bytes;
}

// Also true for a link whose target is missing.
inline bool exists(const std::string& path)
{
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// A UNIX socket's file at `path`, such as an agent leaves in a home or
// project folder (nothing listens on it); false when it cannot be made.
inline bool makeSocketFile(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Hidden names left in a folder (partial copies).
inline std::size_t leftovers(const std::string& folder)
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".", 0) == 0)
            ++count;
    return count;
}

constexpr char kDeviceGone[] = "The device stopped answering or was disconnected.";
constexpr char kDeviceFileAdvice[] = "Close any other application on your device that may be locking this file.";

// A copy from the device whose reading breaks off part-way: it fails with the
// read error and `why`, and leaves the Mac's older file as it was, with no
// partial copy beside it.
inline void expectReadBreaksOff(iOSDevice& session, const std::string& devicePath, const std::string& macPath,
                                const std::string& macOriginal, const std::string& why)
{
    EXPECT_FALSE(session.copyFromDevice(devicePath, macPath, 0));
    EXPECT_EQ(session.getLatestErrorCode(), 11);
    EXPECT_EQ(session.getLatestErrorMessage(), "Error reading from device file (" + devicePath + ").\n\n" + why);
    EXPECT_EQ(testsupport::TempDir::read(macPath), macOriginal);
    EXPECT_EQ(leftovers(std::filesystem::path(macPath).parent_path().string()), 0u);
}

} // namespace transferfiles
