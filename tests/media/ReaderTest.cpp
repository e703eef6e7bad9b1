/*
 * Builds iPod libraries in a temporary folder, loads them with iPodDBParser and checks the tracks,
 * playlists, error codes and messages that come out. Three sources are covered: the SQLite
 * MediaLibrary, the older set of .itdb files and the binary iTunesDB, which is read by a separate
 * helper program that some tests replace with a shell script. A test writes its library first,
 * then constructs a parser and calls parseDB; results are read from the parser, failures from the
 * fake device. With no disk path the parser reads through the device, otherwise from that disk.
 */
#include "ipoddb/iPodDBParser.h"
#include "ipoddb/iPodMediaKind.h"

#include "support/FakeDeviceDataAccess.h"
#include "support/FixtureDatabase.h"
#include "support/MediaLibraryFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using testsupport::FixtureDatabase;
using testsupport::MediaLibraryFixtures;

namespace {

// Unix time of 1 January 2001 UTC, the zero point of the dates stored in the SQLite libraries. A
// stored 10 is therefore expected back as 978307210.
constexpr std::int64_t k2001 = 978307200;

class ReaderTest : public ::testing::Test {
protected:
    ReaderTest() { std::filesystem::create_directories(work); }

    // Path inside the folder that the fake device serves. It matters to the tests that give the
    // parser no disk path.
    std::string deviceFile(const std::string& relative) const { return media + "/iTunes_Control/iTunes/" + relative; }

    // A newer library: tracks that show every row rule, and playlists.
    void writeV2Library(const std::string& path)
    {
        MediaLibraryFixtures::createV2(path);
        FixtureDatabase db(path);
        db.exec("INSERT INTO base_location VALUES (1, 'iTunes_Control/Music/F00');"
                "INSERT INTO item_artist VALUES (1, 'Artist');"
                "INSERT INTO genre VALUES (1, 'Folk');");
        // Writes one track across three tables that share its id. %Q quotes text and turns a null
        // pointer into SQL NULL, which is how track 2 loses its title. datePlayed goes in through
        // %s, so NULL stays a keyword and a number stays a number. flags is raw SQL for the SET
        // clause.
        const auto track = [&db](int id, const char* title, int kind, const char* location, int base, int size,
                                 const char* flags, const char* datePlayed) {
            db.exec(SqliteDatabase::format("INSERT INTO item VALUES (%d, %d, 1, NULL, 1, NULL, %d, 1);", id, base, id) +
                    SqliteDatabase::format("INSERT INTO item_extra (item_pid, title, media_kind, location, "
                                           "date_created, file_size, total_time_ms) VALUES (%d, %Q, %d, %Q, 10, %d, "
                                           "185000);",
                                           id, title, kind, location, size) +
                    "UPDATE item_extra SET " + flags + " WHERE item_pid = " + std::to_string(id) + ";" +
                    SqliteDatabase::format("INSERT INTO item_stats VALUES (%d, 2, %s, 0, NULL, 60);", id, datePlayed));
        };
        track(1, "One", 1, "ABCD.mp3", 1, 100, "is_rental = 0", "0");
        // Tracks 2, 4, 8 and 9 must be dropped: for a missing title, a size of 0, the rental flag
        // and base 0, in that order. Base 9 of track 3 has no row here either, yet that track is
        // kept and its path simply gets no base folder.
        track(2, nullptr, 1, "Gone.mp3", 1, 100, "is_rental = 0", "0");
        track(3, "Three", 33, "Fold:Song.m4v", 9, 200, "is_rental = 0", "NULL");
        track(4, "Four", 1, "Empty.mp3", 1, 0, "is_rental = 0", "0");
        // Two flags at once show which one wins: iTunes U beats podcast here, and podcast beats
        // audiobook in the next track. Both also override the media_kind number.
        track(5, "Five", 2, "U.mp3", 1, 300, "is_itunes_u = 1, is_podcast = 1", "0");
        track(6, "Six", 1, "P.mp3", 1, 300, "is_podcast = 1, is_audible_audio_book = 1", "0");
        // Near the 64-bit limit: no date rather than an overflow.
        track(7, "Seven", 1, "B.mp3", 1, 300, "is_audible_audio_book = 1", "9223372036854775000");
        track(8, "Rented", 2, "R.m4v", 1, 300, "is_rental = 1", "0");
        track(9, "Nowhere", 1, "N.mp3", 0, 300, "is_rental = 0", "0");
        // Mix and Alpha are to be kept, so 0 and NULL in the third column mean the same. The
        // others break one rule each: 102 has no name, 103 has a 1 in the sixth column and 104 a 1
        // in the third. Alpha is expected first although it is inserted second and has the higher
        // id.
        db.exec("INSERT INTO container VALUES (100, 'Mix', 0, 1, 0, 0, 2);"
                "INSERT INTO container VALUES (101, 'Alpha', NULL, 1, 0, 0, 1);"
                "INSERT INTO container VALUES (102, NULL, NULL, 1, 0, 0, 3);"
                "INSERT INTO container VALUES (103, 'Hidden', NULL, 1, 0, 1, 4);"
                "INSERT INTO container VALUES (104, 'Live', 1, 1, 0, 0, 5);");
        // 20 bytes: two ids and a partial one.
        db.exec("INSERT INTO container_items VALUES (101, " +
                FixtureDatabase::blob(std::string("\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\x07\0\0\0", 20)) + ");");
        // The members of one playlist can be spread over several rows, which are joined in order:
        // {5} and {6, 1} must give 5, 6, 1.
        db.exec("INSERT INTO container_items VALUES (100, " + MediaLibraryFixtures::memberBlob({5}) + ");" +
                "INSERT INTO container_items VALUES (100, " + MediaLibraryFixtures::memberBlob({6, 1}) + ");");
    }

    // The parser's reading of its database by a reader of the test's own: a
    // shell script run with quenbar-ipoddb's arguments.
    bool parseWithReader(iPodDBParser& parser, const std::string& script)
    {
        // The counter gives each script a file of its own, so a later one does not overwrite an
        // earlier one.
        const std::string path = temp.write("reader-" + std::to_string(++readers), "#!/bin/sh\n" + script + "\n");
        ::chmod(path.c_str(), 0700);
        ::setenv("QUENBAR_IPODDB_PROGRAM", path.c_str(), 1);
        // The helper has to be started within this call, since the variable names the script for
        // just that long. Afterwards the parser is back to the reader it finds by itself.
        const bool parsed = parser.parseDB();
        ::unsetenv("QUENBAR_IPODDB_PROGRAM");
        return parsed;
    }

    // Members are initialised in the order of their declaration, so temp must stay first: media,
    // work and device take their paths from it. It is also destroyed last, after the device that
    // uses its folders.
    testsupport::TempDir temp;
    int readers = 0;
    std::string media = temp.file("media");
    std::string work = temp.file("work");
    testsupport::FakeDeviceDataAccess device{temp.file("backup"), media};
};

TEST_F(ReaderTest, NewerLibraryAppliesEveryRowRule)
{
    writeV2Library(deviceFile("MediaLibrary.sqlitedb"));
    iPodDBParser reader(&device, work, std::nullopt);
    ASSERT_TRUE(reader.parseDB()) << device.getLatestErrorMessage();

    struct Expected {
        std::int64_t id;
        const char* location;
        int kind;
        std::int64_t played;
    };
    // A play date of 0 is a real date, the start of 2001, while NULL means no date and gives 0.
    // For track 7, 9223372036854775000 plus 978307200 would pass the 64-bit maximum of
    // 9223372036854775807, so it gets 0 too. The colon in track 3's location becomes a slash.
    const Expected expected[] = {
        {1, "/iTunes_Control/Music/F00/ABCD.mp3", iPodMediaKindMusic, k2001},
        {3, "/Fold/Song.m4v", iPodMediaKindMusicVideo, 0},
        {5, "/iTunes_Control/Music/F00/U.mp3", iPodMediaKindiTunesU, k2001},
        {6, "/iTunes_Control/Music/F00/P.mp3", iPodMediaKindPodcast, k2001},
        {7, "/iTunes_Control/Music/F00/B.mp3", iPodMediaKindAudiobook, 0},
    };
    // Asserted rather than expected, because the loop indexes the tracks by the length of the
    // table and would run past a shorter list.
    ASSERT_EQ(reader.tracks().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const iPodTrack& track = reader.tracks()[i];
        SCOPED_TRACE(track.title);
        EXPECT_EQ(track.id, expected[i].id);
        EXPECT_EQ(track.location, expected[i].location);
        EXPECT_EQ(track.mediaKind, expected[i].kind);
        EXPECT_EQ(track.dateLastPlayed, expected[i].played);
        EXPECT_EQ(track.dateAdded, k2001 + 10);
        // The order counts the kept tracks from 1 and ignores gaps in the ids: track 7 is the
        // fifth one kept and gets 5.
        EXPECT_EQ(track.physicalOrder, static_cast<std::int64_t>(i) + 1);
    }
    const iPodTrack& one = reader.tracks()[0];
    EXPECT_EQ(one.artist, "Artist");
    EXPECT_EQ(one.genre, "Folk");
    // writeV2Library adds no album row, and a name that is not found reads as empty text rather
    // than dropping the track.
    EXPECT_EQ(one.album, "");
    EXPECT_EQ(one.durationMs, 185000);
    EXPECT_EQ(one.rating, 60);
    EXPECT_EQ(one.playCount, 2);

    ASSERT_EQ(reader.playlists().size(), 2u);
    EXPECT_EQ(reader.playlists()[0].name, "Alpha");
    // Ids in the blob are 8 bytes each, little-endian. 1 and 3 are read whole, and the last 4
    // bytes, the start of a 7, are ignored.
    EXPECT_EQ(reader.playlists()[0].trackIds, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(reader.playlists()[1].name, "Mix");
    EXPECT_EQ(reader.playlists()[1].trackIds, (std::vector<std::int64_t>{5, 6, 1}));
    // The first playlist in list order, not the lowest id, which would be 100.
    EXPECT_EQ(reader.firstPlaylistId(), 101);
}

TEST_F(ReaderTest, NewerLibraryWithoutPlaylistTableStillLoadsItsTracks)
{
    writeV2Library(deviceFile("MediaLibrary.sqlitedb"));
    FixtureDatabase(deviceFile("MediaLibrary.sqlitedb")).exec("DROP TABLE container;");
    iPodDBParser reader(&device, work, std::nullopt);
    // A missing playlist table is not fatal: parseDB returns true with its five tracks. The device
    // still holds code 1000 and SQLite's own text, so a true result does not mean that no error
    // was recorded.
    ASSERT_TRUE(reader.parseDB());
    EXPECT_EQ(reader.tracks().size(), 5u);
    EXPECT_TRUE(reader.playlists().empty());
    EXPECT_EQ(device.getLatestErrorCode(), 1000);
    EXPECT_EQ(device.getLatestErrorMessage(),
              "iPodDBParser::getPlaylistsFromDBV2 : Cannot get total of playlists from SQLite DB V2. Details : no such "
              "table: container Details: no such table: container");
}

TEST_F(ReaderTest, ChangesStillInTheWriteAheadLogAreRead)
{
    const std::string path = deviceFile("MediaLibrary.sqlitedb");
    writeV2Library(path);
    {
        // The device keeps a connection open: its latest rows live in the -wal file only.
        FixtureDatabase live(path);
        // Automatic checkpoints are off and the connection stays open, so the new row is not moved
        // into the main file before the parser reads it. A copy made without the -wal file would
        // end at track 7. Row 20 has no item_stats row, which must not keep it out.
        live.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                  "INSERT INTO item VALUES (20, 1, 1, NULL, 1, NULL, 1, 1);"
                  "INSERT INTO item_extra (item_pid, title, media_kind, location, file_size) VALUES (20, 'Fresh', 1, "
                  "'F.mp3', 50);");
        ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
        iPodDBParser reader(&device, work, std::nullopt);
        ASSERT_TRUE(reader.parseDB()) << device.getLatestErrorMessage();
        EXPECT_EQ(reader.tracks().back().title, "Fresh");
    }
    // The next load has a folder of its own: nothing of the earlier copies is replayed.
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    // Closing the live connection can fold Fresh into the main file, so that file is replaced by a
    // newly written library without row 20. If Seven is last again, no log left in work by the
    // first load was applied to it.
    writeV2Library(temp.file("plain.sqlitedb"));
    std::filesystem::copy_file(temp.file("plain.sqlitedb"), path, std::filesystem::copy_options::overwrite_existing);
    iPodDBParser again(&device, work, std::nullopt);
    ASSERT_TRUE(again.parseDB()) << device.getLatestErrorMessage();
    EXPECT_EQ(again.tracks().back().title, "Seven");
}

TEST_F(ReaderTest, OlderLibraryReadsPlaylistMembersWithAndWithoutBookColumns)
{
    for (const bool withFlags : {true, false}) {
        SCOPED_TRACE(withFlags ? "with book columns" : "without book columns");
        // A quote in the path goes into the ATTACH statements.
        const std::string root = temp.file(withFlags ? "flags" : "plain");
        const std::string library = root + "/iPod_Control/iTunes/iTunes Library.itlp";
        std::filesystem::create_directories(library);
        MediaLibraryFixtures::createV1(library, withFlags);
        // The older library is split over three files: items with their playlists, play statistics
        // and file locations. The last value in item_to_container is the position, so track 1 at 2
        // and track 2 at 1 must give the list 2, 1.
        FixtureDatabase(library + "/Library.itdb")
            .exec("INSERT INTO genre_map VALUES (1, 'Jazz');"
                  "INSERT INTO item (pid, title, artist, album, genre_id, media_kind, date_created, file_size) VALUES "
                  "(1, 'First', 'A', 'B', 1, 1, 5, 100), (2, 'Second', 'A', 'B', 1, 8, 5, 100);"
                  "INSERT INTO container VALUES (50, 'Road', NULL, 1, 0, 0, 1);"
                  "INSERT INTO item_to_container VALUES (1, 50, 2), (2, 50, 1);");
        if (withFlags)
            FixtureDatabase(library + "/Library.itdb").exec("UPDATE item SET is_podcast = 1 WHERE pid = 1;");
        // Track 2 gets no statistics row and must load all the same.
        FixtureDatabase(library + "/Dynamic.itdb").exec("INSERT INTO item_stats VALUES (1, 3, 0, 0, NULL, 80);");
        // Track 1 has base 1, so its path is the base folder followed by F00:a.mp3 with the colon
        // turned into a slash. Track 2 has NULL as its base and becomes /b.mp3.
        FixtureDatabase(library + "/Locations.itdb")
            .exec("INSERT INTO base_location VALUES (1, 'iTunes_Control/Music');"
                  "INSERT INTO location VALUES (1, 'F00:a.mp3', 1, 1), (2, 'b.mp3', NULL, 1);"
                  "INSERT INTO location_kind_map VALUES (1, 'MPEG audio file');");
        // Each pass has its own work folder, so the second cannot pick up files left by the first.
        const std::string quoted = temp.file(withFlags ? "o'work-a" : "o'work-b");
        std::filesystem::create_directories(quoted);
        iPodDBParser reader(&device, quoted, root);
        ASSERT_TRUE(reader.parseDB()) << device.getLatestErrorMessage();
        EXPECT_EQ(reader.schemaVariant(), withFlags ? 2 : 1);
        ASSERT_EQ(reader.tracks().size(), 2u);
        EXPECT_EQ(reader.tracks()[0].location, "/iTunes_Control/Music/F00/a.mp3");
        EXPECT_EQ(reader.tracks()[0].fileType, "MPEG audio file");
        EXPECT_EQ(reader.tracks()[0].genre, "Jazz");
        EXPECT_EQ(reader.tracks()[0].rating, 80);
        // Where the column exists, is_podcast overrides media_kind 1; without it the number alone
        // decides. Track 2 has kind 8 and is an audiobook in both passes.
        EXPECT_EQ(reader.tracks()[0].mediaKind, withFlags ? iPodMediaKindPodcast : iPodMediaKindMusic);
        EXPECT_EQ(reader.tracks()[1].location, "/b.mp3");
        EXPECT_EQ(reader.tracks()[1].mediaKind, iPodMediaKindAudiobook);
        ASSERT_EQ(reader.playlists().size(), 1u);
        EXPECT_EQ(reader.playlists()[0].trackIds, (std::vector<std::int64_t>{2, 1}));
    }
}

TEST_F(ReaderTest, FailuresLeaveTheirCodeAndText)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& disk)> make;
        int code;
        std::string text; // the whole message, or its beginning when it ends in "..."
    };
    // Code 1001 stands for a library that is absent or has an unsupported layout, 1000 for one
    // that is there but cannot be read.
    const Case cases[] = {
        {"no library", [](const std::string&) {}, 1001, "Your iPod library seems empty."},
        {"older library without its item table",
         [](const std::string& disk) {
             const std::string library = disk + "/iPod_Control/iTunes/iTunes Library.itlp";
             std::filesystem::create_directories(library);
             MediaLibraryFixtures::createV1(library, true);
             FixtureDatabase(library + "/Library.itdb").exec("DROP TABLE item;");
         },
         1001,
         "iPodDBParser::getTracksFromDBV1 : Your iPod library version is currently not supported. Details: no such "
         "table: item"},
        {"not a database",
         [this](const std::string& disk) {
             // temp.write takes a name relative to the temporary folder, so that folder's path and
             // the slash after it are cut off the front of disk.
             temp.write(disk.substr(temp.path().size() + 1) + "/iPod_Control/iTunes/MediaLibrary.sqlitedb",
                        "no database at all, just text that is long enough to be a header");
         },
         1000, "It seems that your iPod's database is corrupted ! Details: Cannot open DB."},
        {"garbage iTunesDB",
         [this](const std::string& disk) {
             temp.write(disk.substr(temp.path().size() + 1) + "/iPod_Control/iTunes/iTunesDB", "mhbd garbage");
         },
         1000, "It seems that your iPod's database is corrupted ! Details : ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Subtracting the pointers gives the position of the case, so the cases use disk-0 to
        // disk-3 and do not see each other's files.
        const std::string disk = temp.file(std::string("disk-") + std::to_string(&c - cases));
        std::filesystem::create_directories(disk);
        c.make(disk);
        iPodDBParser reader(&device, work, disk);
        EXPECT_FALSE(reader.parseDB());
        EXPECT_EQ(device.getLatestErrorCode(), c.code);
        // The three dots are cut off before the comparison. A search with rfind from position 0
        // can match only at the beginning, so a result of 0 means that the message starts with the
        // text.
        if (c.text.size() > 3 && c.text.compare(c.text.size() - 3, 3, "...") == 0)
            EXPECT_EQ(device.getLatestErrorMessage().rfind(c.text.substr(0, c.text.size() - 3), 0), 0u)
                << device.getLatestErrorMessage();
        else
            EXPECT_EQ(device.getLatestErrorMessage(), c.text);
    }
}

TEST_F(ReaderTest, ClassicDatabaseSkipsTheMasterPodcastsAndMapsKindBits)
{
    // The disk's own name holds a colon and a space. It must be used as it stands, although colons
    // in track locations are turned into slashes.
    const std::string disk = temp.file("Classic: Disk");
    // A playlist lists its tracks by their index in the track list, and the returned ids follow
    // the same order: Road's {1, 0} is expected as ids[1], ids[0].
    const std::vector<std::uint32_t> ids = MediaLibraryFixtures::writeiTunesDB(
        disk + "/iPod_Control/iTunes/iTunesDB",
        {{"Song", "Band", ":iPod_Control:Music:F00:A.mp3", 1, 4000},
         {"Clip", "Band", ":iPod_Control:Music:F01:V.m4v", 32, 9000},
         {"Show", "Host", ":iPod_Control:Music:F02:P.mp3", 4, 0}},
        {{"Road", {1, 0}}, {"Casts", {2}, false, true}, {"Picks", {0}, true}});
    iPodDBParser reader(&device, work, disk);
    ASSERT_TRUE(reader.parseDB()) << device.getLatestErrorMessage();
    ASSERT_EQ(reader.tracks().size(), 3u);
    EXPECT_EQ(reader.tracks()[0].location, "/iPod_Control/Music/F00/A.mp3");
    EXPECT_EQ(reader.tracks()[0].mediaKind, iPodMediaKindMusic);
    EXPECT_EQ(reader.tracks()[0].durationMs, 61000);
    EXPECT_EQ(reader.tracks()[0].fileSize, 4000);
    EXPECT_EQ(reader.tracks()[1].mediaKind, iPodMediaKindMusicVideo);
    EXPECT_EQ(reader.tracks()[2].mediaKind, iPodMediaKindPodcast);
    EXPECT_EQ(reader.tracks()[2].fileSize, 0); // kept, unlike the SQLite sources
    // Casts, which carries the second flag, is left out. Picks carries the first one and stays,
    // marked as smart.
    ASSERT_EQ(reader.playlists().size(), 2u);
    EXPECT_EQ(reader.playlists()[0].name, "Road");
    EXPECT_EQ(reader.playlists()[0].isSmart, 0);
    EXPECT_EQ(reader.playlists()[0].trackIds, (std::vector<std::int64_t>{ids[1], ids[0]}));
    EXPECT_EQ(reader.playlists()[1].name, "Picks");
    EXPECT_EQ(reader.playlists()[1].isSmart, 1);
}

TEST_F(ReaderTest, DamagedClassicDatabasesAreCorruptedAndNameTheDevicesOwnPath)
{
    const std::string disk = temp.file("Classic");
    const std::string database = disk + "/iPod_Control/iTunes/iTunesDB";
    MediaLibraryFixtures::writeiTunesDB(database, {{"Song", "Band", ":iPod_Control:Music:F00:A.mp3"}}, {});
    std::ifstream in(database, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The title as iTunesDB stores it, in little-endian UTF-16. The length is given because the
    // literal would otherwise end at its first NUL.
    const std::string title("S\0o\0n\0g\0", 8);
    const std::size_t at = good.find(title);
    // Without a match, the offsets computed from this position would mean nothing.
    ASSERT_NE(at, std::string::npos);
    // The string's length field, 12 bytes before it, claims nearly 4 GiB.
    std::string hugeLength = good;
    // Read as little-endian, these bytes are 4294967280, 16 short of 4 GiB and far more than the
    // file holds.
    hugeLength.replace(at - 12, 4, "\xf0\xff\xff\xff", 4);

    struct Case {
        const char* name;
        std::string bytes;
        // libgpod refuses it and says why; else the reader ends at its memory bound.
        bool refused;
    };
    const Case damaged[] = {
        {"cut in its header", good.substr(0, 40), true},
        {"cut before a title", good.substr(0, at), true},
        {"cut in half", good.substr(0, good.size() / 2), true},
        {"a huge string length", hugeLength, false},
    };
    const std::string prefix = "It seems that your iPod's database is corrupted ! Details : ";
    for (const auto& [name, bytes, refused] : damaged) {
        SCOPED_TRACE(name);
        // The stream is a temporary, so it is flushed and closed before the first load. Truncating
        // removes what a longer earlier case left behind.
        std::ofstream(database, std::ios::binary | std::ios::trunc) << bytes;
        // Loaded again and again in one process, as a user retrying would.
        for (int load = 0; load < 25; ++load) {
            iPodDBParser reader(&device, work, disk);
            ASSERT_FALSE(reader.parseDB());
            ASSERT_EQ(device.getLatestErrorCode(), 1000);
            const std::string message = device.getLatestErrorMessage();
            ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
            // The message must give the path of the database on the disk and not one in the work
            // folder, which would tell the user nothing.
            EXPECT_EQ(message.find(work), std::string::npos) << message;
            if (refused)
                EXPECT_NE(message.find("'" + database + "'"), std::string::npos) << message;
            else
                EXPECT_EQ(message, prefix + "Instance of iTDB var is null. iTunesDB file is probablly corrupted.");
        }
    }
}

TEST_F(ReaderTest, AReaderThatCrashesOrAnswersBadlyMeansACorruptedDatabase)
{
    const std::string disk = temp.file("Classic");
    MediaLibraryFixtures::writeiTunesDB(disk + "/iPod_Control/iTunes/iTunesDB", {{"Song", "Band", ":a.mp3"}}, {});
    // Asked for before parseWithReader points the variable at a script; during that call the
    // answer would be the script itself.
    const std::string helper = iPodDBParser::helperProgram();
    // Its arguments are --memory-mb N DATABASE RECORDS.
    const std::pair<const char*, std::string> badReaders[] = {
        {"crashes", "kill -SEGV $$"},
        {"fails", "exit 1"},
        {"answers nothing", "exit 0"},
        {"answers garbage", "printf 'QBIPODR1garbage' > \"$4\""},
        {"answers a cut library", "\"" + helper + "\" \"$@\" && truncate -s -3 \"$4\""},
    };
    // In the scripts $4 is RECORDS, the file that takes the answer. The third script reports
    // success without writing it, and the last one runs the real reader and then cuts 3 bytes off
    // a good answer. An exit status of 0 is thus not enough for the parser to accept what it gets.
    for (const auto& [name, script] : badReaders) {
        SCOPED_TRACE(name);
        iPodDBParser reader(&device, work, disk);
        EXPECT_FALSE(parseWithReader(reader, script));
        // The cut library is nearly whole, yet no part of it may remain in the parser.
        EXPECT_TRUE(reader.tracks().empty());
        EXPECT_EQ(device.getLatestErrorCode(), 1000);
        EXPECT_EQ(device.getLatestErrorMessage(),
                  "It seems that your iPod's database is corrupted ! Details : Instance "
                  "of iTDB var is null. iTunesDB file is probablly corrupted.");
    }
    // The same database loads with the real reader, so the failures above came from the scripts
    // and not from the file.
    iPodDBParser reader(&device, work, disk);
    EXPECT_TRUE(reader.parseDB());
}

// libgpod can hand the same error on twice, and GLib then frees it while
// libgpod still returns it: the reason given is that error's text all the same.
TEST_F(ReaderTest, AnErrorFreedOnItsWayOutOfLibgpodIsStillTheReasonGiven)
{
    const std::string disk = temp.file("Classic");
    const std::string database = disk + "/iPod_Control/iTunes/iTunesDB";
    MediaLibraryFixtures::writeiTunesDB(database, {{"Song", "Band", ":a.mp3"}}, {});
    // The real reader, with the stand-in loaded ahead of libgpod (and of a
    // sanitizer's runtime linked as a library, which would want to be first).
    const std::string script = "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"\n"
                               "LD_PRELOAD=\"" QUENBAR_ERROR_HANDED_ON_TWICE "\" exec \"" +
                               iPodDBParser::helperProgram() + "\" \"$@\"";
    // In the script, exec replaces the shell, so the parser sees the helper's own exit. ASAN
    // options that are already set are kept, and the new one is added after a colon.
    iPodDBParser parser(&device, work, disk);
    EXPECT_FALSE(parseWithReader(parser, script));
    EXPECT_EQ(device.getLatestErrorCode(), 1000);
    EXPECT_EQ(device.getLatestErrorMessage(), "It seems that your iPod's database is corrupted ! Details : iTunesDB '" +
                                                  database + "' corrupt: its reader was checked twice.");
}

// The reader is this program's own: the one beside it, or the one the
// environment names; never a program of that name found on PATH.
TEST(iPodDBReaderProgram, IsBesideThisProgramOrNone)
{
    testsupport::TempDir temp;
    const std::string self = temp.file("self");
    // The link does not need a target that exists: its text gives the folder, and the name of the
    // helper is put in place of quenbar.
    std::filesystem::create_symlink("/opt/quenbar/bin/quenbar", self);
    const std::string relative = temp.file("relative");
    std::filesystem::create_symlink("quenbar", relative);
    EXPECT_EQ(iPodDBParser::helperProgram(self), "/opt/quenbar/bin/quenbar-ipoddb");
    // A link that is missing and one with a relative target both give an empty name. A bare file
    // name would leave the choice to the search path or the current folder. Both results need the
    // variable to be unset.
    EXPECT_EQ(iPodDBParser::helperProgram(temp.file("unreadable")), "");
    EXPECT_EQ(iPodDBParser::helperProgram(relative), "");
    ::setenv("QUENBAR_IPODDB_PROGRAM", "/usr/local/libexec/reader", 1);
    // A program named by the variable is used even when the link cannot be read.
    EXPECT_EQ(iPodDBParser::helperProgram(temp.file("unreadable")), "/usr/local/libexec/reader");
    ::unsetenv("QUENBAR_IPODDB_PROGRAM");
}

TEST_F(ReaderTest, NewerLibraryWinsOverTheClassicDatabase)
{
    writeV2Library(deviceFile("MediaLibrary.sqlitedb"));
    // Both databases lie in the same folder, and their first titles, One and Old, tell which was
    // read.
    MediaLibraryFixtures::writeiTunesDB(deviceFile("iTunesDB"), {{"Old", "X", ":a.mp3"}}, {});
    iPodDBParser reader(&device, work, std::nullopt);
    ASSERT_TRUE(reader.parseDB());
    EXPECT_EQ(reader.tracks().front().title, "One");
}

TEST(MediaKindTest, SourceKindsAndClassicTypeBits)
{
    // The number is matched as a whole and not bit by bit: 33 gives 1 but 32 gives 11, and 4 gives
    // 6 but 5 gives 11. Values without a meaning of their own, such as -1, end at 11. Plain
    // numbers are expected, so renumbering the enum fails here.
    const std::pair<std::int64_t, int> sourceKinds[] = {
        {0, 0},  {1, 0},   {0x100000, 0}, {0x100001, 0}, {2, 2},  {4, 6},  {6, 6},   {8, 9},   {20, 1},
        {33, 1}, {32, 11}, {40, 3},       {60, 3},       {64, 3}, {5, 11}, {-1, 11}, {96, 11},
    };
    for (const auto& [source, kind] : sourceKinds)
        EXPECT_EQ(mediaKindFromSourceKind(source), kind) << source;
    // Here single bits count, and one can outrank another: 96 is 32 plus 64 and gives 1, as 32
    // alone does, while 6 is 2 plus 4 and gives 6. With none of the known bits set the result is
    // 0.
    const std::pair<std::uint32_t, int> bits[] = {
        {0, 0}, {1, 0}, {2, 2}, {4, 6}, {6, 6}, {8, 9}, {32, 1}, {96, 1}, {64, 3}, {1u << 21, 10}, {0x100000, 0},
    };
    for (const auto& [typeBits, kind] : bits)
        EXPECT_EQ(mediaKindFromTypeBits(typeBits), kind) << typeBits;
}

} // namespace
