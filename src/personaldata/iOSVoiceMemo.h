#pragma once

#include <cstdint>
#include <string>

// One voice memo. Texts are empty when absent.
struct iOSVoiceMemo {
    std::int64_t id = 0;
    std::int32_t duration = 0; // seconds
    std::string fileName;      // a checked base name inside the device's /Recordings/
    std::string label;
    std::string durationText; // empty for a negative duration
    std::string durationClock;
    std::int64_t date = 0; // seconds since 1970
};
