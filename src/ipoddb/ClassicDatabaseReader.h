#pragma once

#include "iPodPlaylist.h"
#include "iPodTrack.h"

#include <string>
#include <vector>

// Reads a classic iPod's iTunesDB through libgpod into track and playlist
// records. libgpod trusts the file it reads: run this only in a process that
// may die of it (quenbar-ipoddb).
class ClassicDatabaseReader {
public:
    // False with libgpod's reason in `error` when it refuses the file.
    bool read(const std::string& path, std::string& error);

    const std::vector<iPodTrack>& tracks() const { return m_tracks; }
    const std::vector<iPodPlaylist>& playlists() const { return m_playlists; }

private:
    std::vector<iPodTrack> m_tracks;
    std::vector<iPodPlaylist> m_playlists;
};
