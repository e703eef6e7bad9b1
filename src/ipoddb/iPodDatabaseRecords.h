#pragma once

#include "iPodPlaylist.h"
#include "iPodTrack.h"

#include <string>
#include <string_view>
#include <vector>

// The tracks and playlists of a classic iPod's database as quenbar-ipoddb
// hands them back: little-endian numbers and length-prefixed strings, in a
// form that is checked field by field when read. Reading position is not
// carried: the reader numbers the tracks in the order they come.
class iPodDatabaseRecords {
public:
    static std::string encode(const std::vector<iPodTrack>& tracks, const std::vector<iPodPlaylist>& playlists);
    // False, with both lists empty, for anything that is not exactly one encoding.
    static bool decode(std::string_view bytes, std::vector<iPodTrack>& tracks, std::vector<iPodPlaylist>& playlists);
};
