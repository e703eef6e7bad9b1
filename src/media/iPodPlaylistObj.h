#pragma once

#include "uibase/iPodTrackObj.h"

#include <QString>

#include <memory>
#include <vector>

// One playlist of the library: a special one that gathers a kind ("Music",
// "Movies", ... and the "Playlists" group) or one of the user's.
class iPodPlaylistObj {
public:
    QString playlistName;
    // In playlist order; a track may be listed more than once.
    std::vector<iPodTrackPtr> allSongsInPlaylist;
    bool isSpecialPlaylist = false;
    bool isMaster = false;
    bool isSmartPlaylist = false;
    // The iPodMediaKind a special playlist gathers.
    int playListKind = 0;
    // 2 special, 1 smart, 0 a regular user playlist.
    int playListType = 0;
};

using iPodPlaylistPtr = std::shared_ptr<const iPodPlaylistObj>;
