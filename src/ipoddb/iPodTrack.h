#pragma once

#include <cstdint>
#include <string>

// One track as the media database reader reads it. Dates are Unix seconds.
struct iPodTrack {
    std::int64_t id = 0;
    std::int32_t trackNumber = 0;
    std::int32_t trackCount = 0;
    std::int32_t discNumber = 0;
    std::int32_t discCount = 0;
    std::int32_t rating = 0; // 0-100, 20 a star
    std::int32_t playCount = 0;
    std::int32_t skipCount = 0;
    std::int32_t bpm = 0;
    std::int32_t mediaKind = 0; // iPodMediaKind
    std::int64_t durationMs = 0;
    std::int64_t fileSize = 0;
    std::int64_t startTimeMs = 0;
    std::int64_t stopTimeMs = 0;
    std::int64_t dateAdded = 0;
    std::int64_t dateLastPlayed = 0;
    std::int64_t dateSkipped = 0;
    std::int64_t physicalOrder = 0; // 1-based, in reading order
    std::string title;
    std::string artist;
    std::string album;
    std::string genre;
    std::string comment;
    std::string fileType;
    // "/" separators: the device path, or the path below a classic iPod's mount point.
    std::string location;
    std::string composer;
};
