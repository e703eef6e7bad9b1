#include "PathFunctions.h"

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
