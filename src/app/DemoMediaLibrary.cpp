#include "DemoMediaLibrary.h"

#include "platform/AtomicFile.h"

extern "C" {
#include <gpod/itdb.h>
}
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSampleRate = 22050;
constexpr std::int64_t kSecondsFrom1970To2001 = 978307200;

struct DemoTrack {
    const char* file;
    const char* title;
    const char* artist;
    const char* album;
    const char* genre;
    int trackNumber;
    int trackCount;
    int seconds;
    int kind; // media_kind of the device database
    bool podcast;
    bool audiobook;
    int rating; // 0-100
    int plays;
    std::int64_t added; // seconds since 1970
};

const DemoTrack kTracks[] = {
    {"HRBL.wav", "Harbor Lights", "The Fernleafs", "Coastal Songs", "Folk", 1, 3, 6, 1, false, false, 80, 12,
     1367000000},
    {"TDWT.wav", "Tidewater", "The Fernleafs", "Coastal Songs", "Folk", 2, 3, 5, 1, false, false, 60, 7, 1367000100},
    {"LNTR.wav", "Lanterns", "The Fernleafs", "Coastal Songs", "Folk", 3, 3, 7, 1, false, false, 100, 21, 1367000200},
    {"CPSK.wav", "Copper Sky", "Mira Vale", "Night Drive", "Electronic", 1, 2, 6, 1, false, false, 40, 3, 1368100000},
    {"LTEX.wav", "Late Exit", "Mira Vale", "Night Drive", "Electronic", 2, 2, 5, 1, false, false, 0, 0, 1368100100},
    {"BLHR.wav", "Blue Hour", "Ostin Quartet", "Evening Standards", "Jazz", 4, 9, 8, 1, false, false, 80, 5,
     1369200000},
    {"CRSN.wav", "Crossing Notes", "Mira Vale", "Coastal Songs", "Electronic", 4, 4, 4, 1, false, false, 20, 1,
     1369300000},
    {"TNR12.wav", "Trail Notes Episode 12", "Trail Notes Radio", "Trail Notes", "Podcast", 12, 0, 6, 4, true, false, 0,
     1, 1369400000},
    {"WTC01.wav", "Walking the Coast, Chapter 1", "R. Marlow", "Walking the Coast", "Audiobook", 1, 12, 5, 8, false,
     true, 0, 2, 1369500000},
};

struct DemoPlaylist {
    const char* name;
    std::vector<int> tracks; // indexes into kTracks
};

const DemoPlaylist kPlaylists[] = {
    {"Road Trip", {3, 4, 1, 6}},
    {"Quiet Evening", {5, 2, 0}},
};

void put16(std::string& out, int value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, static_cast<int>(value & 0xffff));
    put16(out, static_cast<int>(value >> 16));
}

std::int64_t wavSize(int seconds)
{
    return 44 + static_cast<std::int64_t>(kSampleRate) * seconds * 2;
}

// Every demo tune, with the folder it goes into; false with why.
bool writeTunes(const fs::path& folder, std::string& error)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (std::size_t i = 0; i < std::size(kTracks); ++i) {
        const std::string bytes = DemoMediaLibrary::tune(static_cast<int>(i), kTracks[i].seconds);
        if (!platform::writeFileAtomically((folder / kTracks[i].file).string(), bytes.data(), bytes.size(), &error))
            return false;
    }
    return true;
}

bool run(sqlite3* db, const std::string& sql, std::string& error)
{
    char* message = nullptr;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok)
        error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return ok;
}

// The playlist's members as the device stores them: 64-bit little-endian ids.
std::string memberBlob(const DemoPlaylist& playlist)
{
    std::string hex;
    char digits[3];
    for (const int track : playlist.tracks) {
        std::uint64_t id = 1000 + static_cast<std::uint64_t>(track);
        for (int byte = 0; byte < 8; ++byte, id >>= 8) {
            std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(id & 0xff));
            hex += digits;
        }
    }
    return "X'" + hex + "'";
}

} // namespace

const char* const DemoMediaLibrary::kMediaLibrarySchema = R"(
CREATE TABLE container (container_pid INTEGER PRIMARY KEY, name TEXT, smart_is_dynamic INTEGER, date_created INTEGER,
  distinguished_kind INTEGER DEFAULT 0, is_hidden INTEGER DEFAULT 0, name_order INTEGER);
CREATE TABLE container_items (container_pid INTEGER, item_pid_data BLOB);
CREATE TABLE item (item_pid INTEGER PRIMARY KEY, base_location_id INTEGER, item_artist_pid INTEGER, album_pid INTEGER,
  genre_id INTEGER, composer_pid INTEGER, track_number INTEGER, disc_number INTEGER);
CREATE TABLE item_extra (item_pid INTEGER PRIMARY KEY, title TEXT, comment TEXT, track_count INTEGER,
  disc_count INTEGER, total_time_ms INTEGER, start_time_ms INTEGER, stop_time_ms INTEGER, media_kind INTEGER,
  location TEXT, date_created INTEGER, file_size INTEGER, file_type TEXT, bpm INTEGER, is_itunes_u INTEGER DEFAULT 0,
  is_podcast INTEGER DEFAULT 0, is_audible_audio_book INTEGER DEFAULT 0, is_rental INTEGER DEFAULT 0);
CREATE TABLE item_stats (item_pid INTEGER PRIMARY KEY, play_count_user INTEGER, date_played INTEGER,
  skip_count_user INTEGER, date_skipped INTEGER, user_rating INTEGER);
CREATE TABLE item_artist (item_artist_pid INTEGER PRIMARY KEY, item_artist TEXT);
CREATE TABLE album (album_pid INTEGER PRIMARY KEY, album TEXT);
CREATE TABLE genre (genre_id INTEGER PRIMARY KEY, genre TEXT);
CREATE TABLE composer (composer_pid INTEGER PRIMARY KEY, composer TEXT);
CREATE TABLE base_location (base_location_id INTEGER PRIMARY KEY, path TEXT);
)";

std::string DemoMediaLibrary::tune(int seed, int seconds)
{
    const std::uint32_t samples = static_cast<std::uint32_t>(kSampleRate * seconds);
    std::string out;
    out.reserve(44 + samples * 2);
    out += "RIFF";
    put32(out, 36 + samples * 2);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, samples * 2);
    // A pentatonic phrase of half-second notes, different for every seed.
    static const double kScale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25, 587.33};
    const std::uint32_t noteLength = kSampleRate / 2;
    for (std::uint32_t i = 0; i < samples; ++i) {
        const std::uint32_t note = i / noteLength;
        const double frequency = kScale[(note * 3 + static_cast<std::uint32_t>(seed) * 5 + note * note) % 7];
        const double t = static_cast<double>(i % noteLength) / kSampleRate;
        const double envelope = std::exp(-4.0 * t);
        const double value = 0.4 * envelope * std::sin(2 * M_PI * frequency * static_cast<double>(i) / kSampleRate);
        put16(out, static_cast<int>(value * 32767));
    }
    return out;
}

bool DemoMediaLibrary::buildForDevice(const fs::path& media, std::string& error)
{
    if (!writeTunes(media / "iTunes_Control" / "Music" / "F00", error))
        return false;
    const fs::path folder = media / "iTunes_Control" / "iTunes";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path database = folder / "MediaLibrary.sqlitedb";
    fs::remove(database, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = "cannot make " + database.string();
        sqlite3_close(db);
        return false;
    }
    std::string sql = std::string("BEGIN;") + kMediaLibrarySchema +
                      "INSERT INTO base_location VALUES (1, 'iTunes_Control/Music/F00');";
    for (std::size_t i = 0; i < std::size(kTracks); ++i) {
        const DemoTrack& t = kTracks[i];
        const long long id = 1000 + static_cast<long long>(i);
        char* rows = sqlite3_mprintf(
            "INSERT INTO item_artist VALUES (%lld, %Q); INSERT INTO album VALUES (%lld, %Q);"
            "INSERT INTO genre VALUES (%lld, %Q);"
            "INSERT INTO item VALUES (%lld, 1, %lld, %lld, %lld, NULL, %d, 1);"
            "INSERT INTO item_extra (item_pid, title, comment, track_count, disc_count, total_time_ms, start_time_ms,"
            " stop_time_ms, media_kind, location, date_created, file_size, file_type, bpm, is_podcast,"
            " is_audible_audio_book) VALUES (%lld, %Q, '', %d, 1, %lld, 0, 0, %d, %Q, %lld, %lld, 'WAV audio file',"
            " 0, %d, %d);"
            "INSERT INTO item_stats VALUES (%lld, %d, %lld, 0, NULL, %d);",
            id, t.artist, id, t.album, id, t.genre, id, id, id, id, t.trackNumber, id, t.title, t.trackCount,
            static_cast<long long>(t.seconds) * 1000, t.kind, t.file,
            static_cast<long long>(t.added - kSecondsFrom1970To2001), static_cast<long long>(wavSize(t.seconds)),
            t.podcast ? 1 : 0, t.audiobook ? 1 : 0, id, t.plays,
            static_cast<long long>(t.plays ? t.added + 86400 - kSecondsFrom1970To2001 : 0), t.rating);
        sql += rows;
        sqlite3_free(rows);
    }
    long long pid = 5000;
    for (const DemoPlaylist& playlist : kPlaylists) {
        char* rows = sqlite3_mprintf("INSERT INTO container VALUES (%lld, %Q, 0, 420000000, 0, 0, %lld);"
                                     "INSERT INTO container_items VALUES (%lld, %s);",
                                     pid, playlist.name, pid, pid, memberBlob(playlist).c_str());
        sql += rows;
        sqlite3_free(rows);
        ++pid;
    }
    sql += "COMMIT;";
    const bool ok = run(db, sql, error);
    sqlite3_close(db);
    return ok;
}

bool DemoMediaLibrary::buildClassicIPod(const fs::path& disk, std::string& error)
{
    if (!writeTunes(disk / "iPod_Control" / "Music" / "F00", error))
        return false;
    std::error_code ec;
    fs::create_directories(disk / "iPod_Control" / "iTunes", ec);
    Itdb_iTunesDB* itdb = itdb_new();
    Itdb_Playlist* master = itdb_playlist_new("Demo iPod", FALSE);
    itdb_playlist_set_mpl(master);
    itdb_playlist_add(itdb, master, -1);
    std::vector<Itdb_Track*> tracks;
    for (const DemoTrack& t : kTracks) {
        Itdb_Track* track = itdb_track_new();
        track->title = g_strdup(t.title);
        track->artist = g_strdup(t.artist);
        track->album = g_strdup(t.album);
        track->genre = g_strdup(t.genre);
        track->filetype = g_strdup("WAV audio file");
        track->ipod_path = g_strdup((std::string(":iPod_Control:Music:F00:") + t.file).c_str());
        track->track_nr = t.trackNumber;
        track->tracks = t.trackCount;
        track->tracklen = t.seconds * 1000;
        track->size = static_cast<guint32>(wavSize(t.seconds));
        track->rating = static_cast<guint32>(t.rating);
        track->playcount = static_cast<guint32>(t.plays);
        track->time_added = t.added;
        track->mediatype = t.podcast     ? ITDB_MEDIATYPE_PODCAST
                           : t.audiobook ? ITDB_MEDIATYPE_AUDIOBOOK
                                         : ITDB_MEDIATYPE_AUDIO;
        itdb_track_add(itdb, track, -1);
        itdb_playlist_add_track(master, track, -1);
        tracks.push_back(track);
    }
    for (const DemoPlaylist& playlist : kPlaylists) {
        Itdb_Playlist* pl = itdb_playlist_new(playlist.name, FALSE);
        itdb_playlist_add(itdb, pl, -1);
        for (const int index : playlist.tracks)
            itdb_playlist_add_track(pl, tracks.at(static_cast<std::size_t>(index)), -1);
    }
    GError* gerror = nullptr;
    const std::string path = (disk / "iPod_Control" / "iTunes" / "iTunesDB").string();
    const bool ok = itdb_write_file(itdb, path.c_str(), &gerror);
    if (!ok)
        error = gerror && gerror->message ? gerror->message : "libgpod could not write " + path;
    if (gerror)
        g_error_free(gerror);
    itdb_free(itdb);
    return ok;
}
