#pragma once

#include "iPodPlaylist.h"
#include "iPodTrack.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The tracks and playlists of a classic iPod's database as quenbar-ipoddb
// hands them back: little-endian numbers and length-prefixed strings. Written
// a piece at a time (the number of tracks, each track, the number of
// playlists, each playlist) and read as the bytes come, checked field by field.
// Reading position is not carried: the reader numbers the tracks in the order
// they come.
class iPodDatabaseRecords {
public:
    // Begins an encoding: its mark and the number of tracks that follow.
    static void appendTrackCount(std::string& out, std::size_t count);
    static void appendTrack(std::string& out, const iPodTrack& track);
    static void appendPlaylistCount(std::string& out, std::size_t count);
    static void appendPlaylist(std::string& out, const iPodPlaylist& playlist);

    // Reads into `tracks` and `playlists`, which it empties first, at most
    // `maxBytes` bytes in all.
    iPodDatabaseRecords(std::vector<iPodTrack>& tracks, std::vector<iPodPlaylist>& playlists, std::size_t maxBytes);

    // The next bytes; false, with both lists emptied, once the bytes so far
    // cannot begin one encoding.
    bool feed(std::string_view bytes);
    // True when the bytes were exactly one encoding; else false, with both
    // lists emptied.
    bool finish();

private:
    enum class Part { TrackCount, Tracks, PlaylistCount, Playlist, Members, Done };
    enum class Step { Read, Short, Invalid };
    class Reader;

    Step readOne(Reader& reader);
    bool fail();

    std::vector<iPodTrack>& m_tracks;
    std::vector<iPodPlaylist>& m_playlists;
    std::size_t m_maxBytes;
    std::size_t m_received = 0;
    bool m_failed = false;
    Part m_part = Part::TrackCount;
    // Items of the current part still to come.
    std::size_t m_left = 0;
    std::size_t m_playlistsLeft = 0;
    // The start of an item that has not fully come yet.
    std::string m_pending;
};
