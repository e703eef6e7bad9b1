#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One user playlist as the media database reader reads it.
struct iPodPlaylist {
    std::int64_t id = 0;
    std::string name;
    std::int32_t isSmart = 0;
    // Track ids in playlist order; an id may repeat.
    std::vector<std::int64_t> trackIds;
};
