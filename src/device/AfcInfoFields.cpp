#include "AfcInfoFields.h"

#include <charconv>

const std::string& afcInfoKind(const platform::mobiledevice::AfcInfo& info)
{
    static const std::string none;
    const auto kind = info.find("st_ifmt");
    return kind == info.end() ? none : kind->second;
}

std::uint64_t afcInfoNumber(const platform::mobiledevice::AfcInfo& info, const char* key)
{
    const auto it = info.find(key);
    if (it == info.end())
        return 0;
    std::uint64_t value = 0;
    std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
    return value;
}
