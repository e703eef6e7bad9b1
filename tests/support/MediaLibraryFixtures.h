#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Media library databases built from the schemas the reader queries.
class MediaLibraryFixtures {
public:
    // "MediaLibrary.sqlitedb" with the tables and no rows.
    static void createV2(const std::string& path);
    // The older trio in one folder; `withFlags` false leaves out the book and
    // rental columns of the item table, as the oldest libraries have it.
    static void createV1(const std::string& folder, bool withFlags);
    // The ids as the newer library stores a playlist's members.
    static std::string memberBlob(const std::vector<std::int64_t>& ids);

    struct ClassicTrack {
        std::string title;
        std::string artist;
        std::string ipodPath; // ":iPod_Control:Music:F00:A.mp3"
        std::uint32_t mediaType = 1;
        std::uint32_t size = 1000;
    };
    struct ClassicPlaylist {
        std::string name;
        std::vector<int> tracks; // indexes into the tracks
        bool smart = false;
        bool podcasts = false;
    };
    // An iTunesDB written by libgpod; returns the track ids it gave, in order.
    static std::vector<std::uint32_t> writeiTunesDB(const std::string& path, const std::vector<ClassicTrack>& tracks,
                                                    const std::vector<ClassicPlaylist>& playlists);
};

} // namespace testsupport
