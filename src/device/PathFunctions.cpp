#include "PathFunctions.h"

#include <climits>
#include <cstdint>
#include <cstdio>

bool isDotEntry(const std::string& name)
{
    return name == "." || name == "..";
}

std::string childPath(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

std::string parentFolder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isSafeEntryName(const std::string& name)
{
    return !name.empty() && !isDotEntry(name) && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool isUsableBundleIdentifier(const std::string& identifier)
{
    constexpr std::size_t kIconExtension = sizeof ".png" - 1;
    return isSafeEntryName(identifier) && identifier.size() + kIconExtension <= NAME_MAX;
}

std::string hiddenWorkPath(const std::string& path, const std::string& stage)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // FNV-1a of the name: items of one folder get names of their own.
    std::uint32_t hash = 2166136261u;
    for (const unsigned char byte : name)
        hash = (hash ^ byte) * 16777619u;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", hash);
    return folder + ".quenbar-" + digits + "-" + stage;
}

std::string partialDevicePath(const std::string& devicePath, const std::string& token)
{
    return hiddenWorkPath(devicePath, token + "-partial");
}
