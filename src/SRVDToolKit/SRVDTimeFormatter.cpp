#include "SRVDTimeFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace SRVD {

std::string SRVDTimeFormatter::stringFromTimeInterval(double seconds) const
{
    // Converting such a double to an unsigned integer would be undefined.
    if (!(seconds > 0))
        seconds = 0;
    seconds = std::min(seconds, static_cast<double>(std::numeric_limits<unsigned long>::max() / 2));
    const auto whole = static_cast<unsigned long>(seconds);
    const unsigned long hours = whole / 3600;
    const unsigned long minutes = (whole - hours * 3600) / 60;
    const unsigned long rest = whole - hours * 3600 - minutes * 60;
    char text[64];
    std::snprintf(text, sizeof text, "%02lu:%02lu:%02lu", hours, minutes, rest);
    return text;
}

} // namespace SRVD
