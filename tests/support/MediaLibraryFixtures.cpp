#include "MediaLibraryFixtures.h"

#include "FixtureDatabase.h"

#include "app/DemoMediaLibrary.h"

extern "C" {
#include <gpod/itdb.h>
}

#include <filesystem>
#include <stdexcept>

namespace testsupport {

void MediaLibraryFixtures::createV2(const std::string& path)
{
    FixtureDatabase(path).exec(DemoMediaLibrary::kMediaLibrarySchema);
}

void MediaLibraryFixtures::createV1(const std::string& folder, bool withFlags)
{
    FixtureDatabase(folder + "/Library.itdb")
        .exec("CREATE TABLE container (pid INTEGER PRIMARY KEY, name TEXT, smart_is_dynamic INTEGER, date_created "
              "INTEGER, distinguished_kind INTEGER DEFAULT 0, is_hidden INTEGER DEFAULT 0, name_order INTEGER);"
              "CREATE TABLE item_to_container (item_pid INTEGER, container_pid INTEGER, physical_order INTEGER);"
              "CREATE TABLE genre_map (id INTEGER PRIMARY KEY, genre TEXT);")
        .exec(std::string("CREATE TABLE item (pid INTEGER PRIMARY KEY, title TEXT, artist TEXT, album TEXT, genre_id "
                          "INTEGER, comment TEXT, composer TEXT, track_number INTEGER, track_count INTEGER, "
                          "disc_number INTEGER, disc_count INTEGER, total_time_ms INTEGER, start_time_ms INTEGER, "
                          "stop_time_ms INTEGER, media_kind INTEGER, date_created INTEGER, file_size INTEGER, bpm "
                          "INTEGER") +
              (withFlags ? ", is_itunes_u INTEGER DEFAULT 0, is_podcast INTEGER DEFAULT 0, is_audio_book INTEGER "
                           "DEFAULT 0, is_book INTEGER DEFAULT 0, is_digital_booklet INTEGER DEFAULT 0, is_rental "
                           "INTEGER DEFAULT 0"
                         : "") +
              ");");
    FixtureDatabase(folder + "/Dynamic.itdb")
        .exec("CREATE TABLE item_stats (item_pid INTEGER PRIMARY KEY, play_count_user INTEGER, date_played INTEGER, "
              "skip_count_user INTEGER, date_skipped INTEGER, user_rating INTEGER);");
    FixtureDatabase(folder + "/Locations.itdb")
        .exec("CREATE TABLE location (item_pid INTEGER PRIMARY KEY, location TEXT, base_location_id INTEGER, kind_id "
              "INTEGER);"
              "CREATE TABLE base_location (id INTEGER PRIMARY KEY, path TEXT);"
              "CREATE TABLE location_kind_map (id INTEGER PRIMARY KEY, kind TEXT);");
}

std::string MediaLibraryFixtures::memberBlob(const std::vector<std::int64_t>& ids)
{
    std::string bytes;
    for (const std::int64_t id : ids) {
        auto value = static_cast<std::uint64_t>(id);
        for (int byte = 0; byte < 8; ++byte, value >>= 8)
            bytes.push_back(static_cast<char>(value & 0xff));
    }
    return FixtureDatabase::blob(bytes);
}

std::vector<std::uint32_t> MediaLibraryFixtures::writeiTunesDB(const std::string& path,
                                                               const std::vector<ClassicTrack>& tracks,
                                                               const std::vector<ClassicPlaylist>& playlists)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Itdb_iTunesDB* itdb = itdb_new();
    Itdb_Playlist* master = itdb_playlist_new("Fixture iPod", FALSE);
    itdb_playlist_set_mpl(master);
    itdb_playlist_add(itdb, master, -1);
    std::vector<Itdb_Track*> made;
    for (const ClassicTrack& t : tracks) {
        Itdb_Track* track = itdb_track_new();
        track->title = g_strdup(t.title.c_str());
        track->artist = g_strdup(t.artist.c_str());
        track->ipod_path = g_strdup(t.ipodPath.c_str());
        track->mediatype = t.mediaType;
        track->size = t.size;
        track->tracklen = 61000;
        track->rating = 60;
        track->time_added = 1300000000;
        itdb_track_add(itdb, track, -1);
        itdb_playlist_add_track(master, track, -1);
        made.push_back(track);
    }
    for (const ClassicPlaylist& p : playlists) {
        Itdb_Playlist* playlist = itdb_playlist_new(p.name.empty() ? nullptr : p.name.c_str(), p.smart);
        itdb_playlist_add(itdb, playlist, -1);
        if (p.podcasts)
            itdb_playlist_set_podcasts(playlist);
        for (const int index : p.tracks)
            itdb_playlist_add_track(playlist, made.at(static_cast<std::size_t>(index)), -1);
    }
    GError* error = nullptr;
    if (!itdb_write_file(itdb, path.c_str(), &error)) {
        const std::string why = error && error->message ? error->message : "unknown";
        itdb_free(itdb);
        throw std::runtime_error("cannot write the iTunesDB fixture: " + why);
    }
    std::vector<std::uint32_t> ids;
    for (const Itdb_Track* track : made)
        ids.push_back(track->id);
    itdb_free(itdb);
    return ids;
}

} // namespace testsupport
