#include "AfcLists.h"

namespace platform::mobiledevice {

AfcInfo afcInfoFromList(const char* const* list)
{
    AfcInfo info;
    if (!list)
        return info;
    for (std::size_t i = 0; list[i] && list[i + 1]; i += 2)
        info.emplace(list[i], list[i + 1]);
    return info;
}

std::vector<std::string> namesFromList(const char* const* list)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; list && list[i]; ++i)
        names.emplace_back(list[i]);
    return names;
}

} // namespace platform::mobiledevice
