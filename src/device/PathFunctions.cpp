#include "PathFunctions.h"

#include <climits>

bool isDotEntry(const std::string& name)
{
    return name == "." || name == "..";
}

std::string childPath(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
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
