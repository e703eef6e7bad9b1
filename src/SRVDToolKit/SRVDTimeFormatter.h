#pragma once

#include <string>

namespace SRVD {

class SRVDTimeFormatter {
public:
    // "hh:mm:ss" of whole seconds; hours take more digits past 99. A negative
    // or not-a-number interval reads as 0.
    std::string stringFromTimeInterval(double seconds) const;
};

} // namespace SRVD
