// Loading a 50,000-track media library from each of its three sources with
// the reader, against the plain query of the same rows with the sqlite3
// library (or libgpod's parse alone for a classic iPod's database). "x_raw" is
// the reader's steady time over the plain one's; "peak_MiB" the process's peak
// resident memory so far.
#include "RawQueryBaseline.h"

#include "ipoddb/iPodDBParser.h"

#include "support/FakeDeviceDataAccess.h"
#include "support/FixtureDatabase.h"
#include "support/MediaLibraryFixtures.h"
#include "support/TempDir.h"

extern "C" {
#include <gpod/itdb.h>
}
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using testsupport::FixtureDatabase;
using testsupport::MediaLibraryFixtures;

// All three libraries get this many tracks, so their rows can be compared with one another.
constexpr int kTracks = 50000;

// The three libraries, each on a disk folder of its own.
struct Libraries {
    testsupport::TempDir dir;

    Libraries()
    {
        // One work folder, made before any parser runs and handed to each of them.
        std::filesystem::create_directories(dir.file("work"));
        {
            const std::string path = v2() + "/iPod_Control/iTunes/MediaLibrary.sqlitedb";
            MediaLibraryFixtures::createV2(path);
            FixtureDatabase db(path);
            db.exec("BEGIN; INSERT INTO base_location VALUES (1, 'iTunes_Control/Music/F00');");
            // Names repeat by modulo, giving 900 artists, 4,000 albums and 30 genres. Track 901
            // has artist 1 again, and OR IGNORE skips the row track 1 already added. The arguments
            // fill the placeholders strictly by position, so a new column needs its value at the
            // matching place in the list.
            for (int i = 1; i <= kTracks; ++i)
                db.exec(SqliteDatabase::format(
                    "INSERT INTO item VALUES (%d, 1, %d, %d, %d, NULL, %d, 1);"
                    "INSERT OR IGNORE INTO item_artist VALUES (%d, 'Artist %d');"
                    "INSERT OR IGNORE INTO album VALUES (%d, 'Album %d'); INSERT OR IGNORE INTO genre VALUES (%d, 'G%d');"
                    "INSERT INTO item_extra (item_pid, title, media_kind, location, file_size, total_time_ms, "
                    "date_created) VALUES (%d, 'Track %d', 1, 'T%d.mp3', 4000000, 200000, 400000000);"
                    "INSERT INTO item_stats VALUES (%d, 3, 400000000, 0, NULL, 60);",
                    i, i % 900, i % 4000, i % 30, i % 15, i % 900, i % 900, i % 4000, i % 4000, i % 30, i % 30, i, i, i,
                    i));
            db.exec("COMMIT;");
        }
        {
            const std::string folder = v1() + "/iPod_Control/iTunes/iTunes Library.itlp";
            std::filesystem::create_directories(folder);
            MediaLibraryFixtures::createV1(folder, true);
            // The older layout splits a track over three files: names in Library, play statistics
            // in Dynamic, file names in Locations. The shared number i is what joins them again.
            // Each file has its own connection, and so its own BEGIN and COMMIT.
            FixtureDatabase library(folder + "/Library.itdb"), dynamic(folder + "/Dynamic.itdb"),
                locations(folder + "/Locations.itdb");
            library.exec("BEGIN;");
            dynamic.exec("BEGIN;");
            locations.exec("BEGIN; INSERT INTO base_location VALUES (1, 'iTunes_Control/Music/F00');");
            for (int i = 1; i <= kTracks; ++i) {
                library.exec(SqliteDatabase::format(
                    "INSERT INTO item (pid, title, artist, album, media_kind, file_size, total_time_ms) VALUES (%d, "
                    "'Track %d', 'Artist %d', 'Album %d', 1, 4000000, 200000);",
                    i, i, i % 900, i % 4000));
                dynamic.exec(
                    SqliteDatabase::format("INSERT INTO item_stats VALUES (%d, 3, 400000000, 0, NULL, 60);", i));
                locations.exec(SqliteDatabase::format("INSERT INTO location VALUES (%d, 'T%d.mp3', 1, NULL);", i, i));
            }
            library.exec("COMMIT;");
            dynamic.exec("COMMIT;");
            locations.exec("COMMIT;");
        }
        // The classic database stores paths with colons in place of slashes, starting from the
        // root of the disk.
        std::vector<MediaLibraryFixtures::ClassicTrack> tracks;
        for (int i = 1; i <= kTracks; ++i)
            tracks.push_back({"Track " + std::to_string(i), "Artist " + std::to_string(i % 900),
                              ":iPod_Control:Music:F00:T" + std::to_string(i) + ".mp3", 1, 4000000});
        MediaLibraryFixtures::writeiTunesDB(classic() + "/iPod_Control/iTunes/iTunesDB", tracks, {});
    }

    // These three give the root of each simulated disk, which is what the parser takes; the plain
    // queries append the database's path themselves.
    std::string v2() const { return dir.file("v2"); }
    std::string v1() const { return dir.file("v1"); }
    std::string classic() const { return dir.file("classic"); }
};

Libraries& libraries()
{
    // The classic database is read by quenbar-ipoddb, which is not beside the benchmarks.
    ::setenv("QUENBAR_IPODDB_PROGRAM", QUENBAR_IPODDB_PROGRAM, 0);
    // Filled on the first call only. The benchmarks call this before their timed loops, so
    // building the libraries is not measured.
    static Libraries instance;
    return instance;
}

// Linux gives ru_maxrss in KiB, so 204,800 becomes 200 MiB. The value is a high-water mark that
// never falls: a later row includes the peaks of earlier ones and of building the libraries. Child
// processes are not counted.
double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Adds the memory counter to the shared plain query, which takes an array of statements; &sql with
// a count of 1 passes the single one.
void queryRaw(benchmark::State& state, const std::string& kind, const std::string& database, const char* sql,
              const std::string& attach = {})
{
    bench::queryRaw(state, kind, database, &sql, 1, attach);
    state.counters["peak_MiB"] = peakMiB();
}

// The kind has to be the name the matching plain benchmark used, as it pairs the two times for the
// ratio.
void readWithParser(benchmark::State& state, const std::string& kind, const std::string& disk)
{
    Libraries& l = libraries();
    testsupport::FakeDeviceDataAccess device(l.dir.file("backup"), l.dir.file("media"));
    bench::RunTimes runs(state);
    for (auto _ : state) {
        runs.time([&] {
            // A new parser for every iteration, so no run profits from tracks an earlier one
            // holds. Its construction and destruction both fall inside the measured time.
            iPodDBParser parser(&device, l.dir.file("work"), disk);
            if (!parser.parseDB())
                state.SkipWithError(device.getLatestErrorMessage().c_str());
            state.counters["rows"] = static_cast<double>(parser.tracks().size());
        });
    }
    bench::reportRatio(state, kind, runs.steadySeconds());
    state.counters["peak_MiB"] = peakMiB();
}

void BM_RawNewerLibrary(benchmark::State& state)
{
    // The left joins keep a track even where a side table has no row for it, so the query still
    // returns every item.
    queryRaw(state, "v2", libraries().v2() + "/iPod_Control/iTunes/MediaLibrary.sqlitedb",
             "SELECT * FROM item LEFT JOIN item_extra USING (item_pid) LEFT JOIN item_stats USING (item_pid) "
             "LEFT JOIN item_artist USING (item_artist_pid) LEFT JOIN album USING (album_pid) LEFT JOIN genre USING "
             "(genre_id) LEFT JOIN base_location USING (base_location_id)");
}

void BM_ReadNewerLibrary(benchmark::State& state)
{
    readWithParser(state, "v2", libraries().v2());
}

void BM_RawOlderLibrary(benchmark::State& state)
{
    const std::string folder = libraries().v1() + "/iPod_Control/iTunes/iTunes Library.itlp";
    // Attaching the other two files lets one statement join all three. The folder name contains a
    // space, which the single quotes take care of.
    const std::string attach = "ATTACH DATABASE '" + folder + "/Dynamic.itdb' AS DynamicDB; ATTACH DATABASE '" +
                               folder + "/Locations.itdb' AS LocationDB;";
    queryRaw(state, "v1", folder + "/Library.itdb",
             "SELECT * FROM item LEFT JOIN item_stats ON item_stats.item_pid = item.pid LEFT JOIN location ON "
             "location.item_pid = item.pid LEFT JOIN base_location ON base_location.id = location.base_location_id",
             attach);
}

void BM_ReadOlderLibrary(benchmark::State& state)
{
    readWithParser(state, "v1", libraries().v1());
}

void BM_RawClassicParse(benchmark::State& state)
{
    const std::string path = libraries().classic() + "/iPod_Control/iTunes/iTunesDB";
    bench::RunTimes runs(state);
    for (auto _ : state) {
        runs.time([&] {
            // The plain side calls libgpod directly on the database file. A failed parse returns
            // null and shows as 0 rows.
            Itdb_iTunesDB* itdb = itdb_parse_file(path.c_str(), nullptr);
            state.counters["rows"] = itdb ? static_cast<double>(itdb_tracks_number(itdb)) : 0.0;
            // Freed inside the measured lambda, just as the reader's parser is destroyed inside
            // its own.
            itdb_free(itdb);
        });
    }
    // This benchmark does not go through queryRaw, so it records its time itself under the name
    // the classic reader's row uses.
    bench::rawSeconds()["classic"] = runs.steadySeconds();
    state.counters["peak_MiB"] = peakMiB();
}

void BM_ReadClassicDatabase(benchmark::State& state)
{
    readWithParser(state, "classic", libraries().classic());
}

} // namespace

// Benchmarks run in the order they are registered, so each plain row has to stand before its
// reader row, which needs the plain time for its ratio. Real time also covers work done in a child
// process, such as the program that reads the classic database.
BENCHMARK(BM_RawNewerLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadNewerLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawOlderLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadOlderLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawClassicParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadClassicDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
