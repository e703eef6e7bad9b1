/*
 * Copies the library database found on a device or a mounted iPod into a private folder, reads it
 * and turns it into one common list of playlists and one of tracks. parseDB starts a load;
 * copySources picks one of three layouts and hands the local copies to the matching parser. Both
 * SQLite parsers run their queries on the shared connection m_db and pass rows to the same row
 * readers, so their SELECT lists must keep one column order. The classic iTunesDB is parsed by a
 * separate helper process, whose record file is decoded here. Failures go through setError, which
 * leaves code and message on the device object.
 */
#include "iPodDBParser.h"

#include "iPodDatabaseRecords.h"
#include "iPodMediaKind.h"

#include "device/iOSDeviceDataAccess.h"

#include "platform/ProcessRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

namespace {

// 11323 days of 86400 seconds: 31 years of 365 days plus the 8 leap days from 1972 to 2000.
constexpr std::int64_t kSecondsFrom1970To2001 = 978307200;

// These suffixes are appended to the root that copySources chooses, "/iPod_Control" below a mount
// path or "/iTunes_Control" on a connected device.
constexpr const char* kV2Suffix = "/iTunes/MediaLibrary.sqlitedb";
constexpr const char* kV1LibrarySuffix = "/iTunes/iTunes Library.itlp/Library.itdb";
constexpr const char* kV1DynamicSuffix = "/iTunes/iTunes Library.itlp/Dynamic.itdb";
constexpr const char* kV1LocationsSuffix = "/iTunes/iTunes Library.itlp/Locations.itdb";
constexpr const char* kITunesDBSuffix = "/iTunes/iTunesDB";

constexpr const char* kCannotOpen = "It seems that your iPod's database is corrupted ! Details: Cannot open DB.";

// The count and the row query in readPlaylists share this filter, so a total of zero means that
// the second query would find nothing either. The NULL test is spelled out because in SQL a NULL
// compared with 0 is not true, and such playlists would be dropped.
constexpr const char* kPlaylistWhere =
    "WHERE date_created IS NOT NULL AND distinguished_kind = 0 AND is_hidden = 0 AND (smart_is_dynamic IS NULL or "
    "smart_is_dynamic = 0)";

// readTrackRow reads by position, so this order is a contract: pid is 0, location 20, path 25. The
// V2 query lists its columns in the same order. A new column must not shift these; the three flags
// of variant 2 follow as 26 to 28.
constexpr const char* kTrackColumnsV1 =
    "SELECT pid, title, artist, album, genre, comment, composer, track_number, track_count, disc_number, disc_count, "
    "total_time_ms, start_time_ms, stop_time_ms, media_kind, item_stats.play_count_user, item_stats.date_played, "
    "item_stats.skip_count_user, item_stats.date_skipped, item_stats.user_rating, location, date_created, file_size, "
    "kind, bpm, path";
// The tables are named without a database alias: SQLite looks in the main file first and then in
// the attached ones, so one query spans all three files. LEFT JOIN keeps an item that lacks a
// genre, statistics or a location, with NULL in those columns.
constexpr const char* kTrackJoinsV1 =
    " FROM item LEFT JOIN genre_map ON genre_map.id = item.genre_id LEFT JOIN item_stats ON item_stats.item_pid = "
    "item.pid LEFT JOIN location ON location.item_pid = item.pid LEFT JOIN base_location ON base_location.id = "
    "location.base_location_id LEFT JOIN location_kind_map ON location_kind_map.id = location.kind_id";

std::string replaceAll(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// A date past what seconds since 1970 can count is no date, like a missing one.
std::int64_t fromAppleEpoch(const std::optional<std::int64_t>& seconds)
{
    // The limit is moved to the other side of the comparison because adding first could overflow a
    // signed integer, which is undefined behaviour. A stored 86400 passes and becomes 978393600,
    // the second day of 2001.
    if (!seconds || *seconds > std::numeric_limits<std::int64_t>::max() - kSecondsFrom1970To2001)
        return 0;
    return *seconds + kSecondsFrom1970To2001;
}

// Far beyond a real library (a few dozen MiB for tens of thousands of tracks).
constexpr std::chrono::seconds kHelperTimeout{60};
constexpr unsigned kHelperMemoryMb = 1024;
// 268435456 bytes. readRecords compares the file size with this before it allocates a buffer for
// the contents.
constexpr std::uintmax_t kMaxRecordsBytes = 256ull * 1024 * 1024;
// quenbar-ipoddb's status when libgpod refused the database.
constexpr int kHelperRefused = 2;
// Counted in bytes, not characters. The cut may split a multi-byte character, whose remaining
// bytes firstLine then turns into question marks.
constexpr std::size_t kMaxDetails = 1024;

// Length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
std::size_t utf8SequenceAt(const std::string& text, std::size_t at)
{
    // char may be signed, and a byte such as 0xc2 would then be negative and fail every range test
    // below.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte alone fixes the length. 0x80 to 0xc1 are continuation bytes or leads of
    // overlong two-byte forms, and from 0xf5 on the value would lie past U+10FFFF, so both give 0.
    // For example, 0xe2 announces three bytes.
    const std::size_t size = lead < 0x80                   ? 1
                             : lead >= 0xc2 && lead < 0xe0 ? 2
                             : lead >= 0xe0 && lead < 0xf0 ? 3
                             : lead >= 0xf0 && lead < 0xf5 ? 4
                                                           : 0;
    // This has to precede the loop and the checks on the second byte, which would otherwise look
    // past the end when the text stops in the middle of a sequence.
    if (size == 0 || at + size > text.size())
        return 0;
    // Continuation bytes have the form 10xxxxxx; anything else means that the sequence was broken
    // off.
    for (std::size_t i = 1; i < size; ++i)
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
    // Overlong forms, surrogates and values beyond U+10FFFF.
    if ((lead == 0xe0 && byte(at + 1) < 0xa0) || (lead == 0xed && byte(at + 1) >= 0xa0) ||
        (lead == 0xf0 && byte(at + 1) < 0x90) || (lead == 0xf4 && byte(at + 1) >= 0x90))
        return 0;
    return size;
}

// The first line of the helper's reason, as printable UTF-8 of a sane length.
std::string firstLine(const std::string& text)
{
    // Without a newline find returns npos, the largest value, so min picks kMaxDetails and one
    // expression covers both limits.
    const std::string line = text.substr(0, std::min(text.find('\n'), kMaxDetails));
    std::string clean;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t size = utf8SequenceAt(line, at);
        // Malformed bytes, control characters and DEL each become one question mark, so a tab
        // between two letters shows as "a?b". Well-formed multi-byte characters are copied whole.
        if (size == 0 || (size == 1 && (static_cast<unsigned char>(line[at]) < 0x20 || line[at] == 0x7f)))
            clean += '?';
        else
            clean.append(line, at, size);
        // A malformed byte advances by one, not by the length its lead promised, so the scan
        // always moves on and a valid character right after it is still kept.
        at += size == 0 ? 1 : size;
    }
    // Text made of spaces alone becomes empty, which parseiTunesDB takes as "no reason given".
    // Otherwise both ends are trimmed: for two spaces, "ab" and a space, first is 2, last is 3 and
    // the length is 2.
    const auto first = clean.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

// libgpod names the file it read, which is this reader's private copy: the
// user is shown the database's own place instead.
std::string shownAsOnTheDevice(std::string text, const std::string& localPath, const std::string& sourcePath)
{
    // The search resumes behind the inserted text, so it ends even if sourcePath itself contains
    // localPath. localPath must not be empty, since an empty string is found at every position.
    for (std::size_t at = text.find(localPath); at != std::string::npos;
         at = text.find(localPath, at + sourcePath.size()))
        text.replace(at, localPath.size(), sourcePath);
    return text;
}

} // namespace

// The device is not owned here and is used without a null check, even with a mount path: it also
// does the local copying and receives the errors. A mount path switches the file access from the
// device to the local file system.
iPodDBParser::iPodDBParser(iOSDeviceDataAccess* device, std::string workFolder, std::optional<std::string> mountPath)
    : m_device(device), m_workFolder(std::move(workFolder)), m_mountPath(std::move(mountPath))
{
}

iPodDBParser::~iPodDBParser()
{
    // The connection is closed first because the open database files lie in the folder removed
    // next.
    m_db.close();
    if (!m_privateFolder.empty()) {
        // With an error code the removal does not throw on a file system error; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(m_privateFolder, ec);
    }
}

// Runs at the start of parseDB and again in each parser. By that second call the copies are
// already in m_privateFolder, so the folder must stay untouched here. Resetting m_schemaVariant to
// 2 matters to the V2 parser, which never sets it but needs it for the flag columns in
// readTrackRow.
void iPodDBParser::clear()
{
    m_db.close();
    m_sqliteErrorDetails.reset();
    m_tracks.clear();
    m_playlists.clear();
    m_firstPlaylistId = 0;
    m_schemaVariant = 2;
}

// Meaningful only after parseDB has made the folder; with m_privateFolder still empty the result
// would be a path in the root directory.
std::string iPodDBParser::local(const char* name) const
{
    return m_privateFolder + "/" + name;
}

// Appends details left in m_sqliteErrorDetails and then forgets them, so that they cannot end up
// in a later, unrelated message. The result is always false, which lets callers fail with "return
// setError(...)".
bool iPodDBParser::setError(int code, const std::string& text)
{
    std::string message = text;
    if (m_sqliteErrorDetails)
        message += " Details: " + *m_sqliteErrorDetails;
    m_sqliteErrorDetails.reset();
    m_device->setLatestErrorCode(code);
    m_device->setLatestErrorMessage(message);
    return false;
}

// Call this right after the failed query, as it takes m_db's last error at that moment. The text
// is put in by plain replacement instead of printf, so percent signs inside SQLite's message do no
// harm. A format without "%s" comes back unchanged.
std::string iPodDBParser::withDetails(const char* format)
{
    m_sqliteErrorDetails = m_db.lastError();
    std::string text = format;
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, *m_sqliteErrorDetails);
    return text;
}

bool iPodDBParser::parseDB()
{
    // The old database is closed before new copies are written to the folder it was opened from.
    clear();
    if (m_privateFolder.empty()) {
        // A folder of this load's own: companions of an earlier load, or of
        // another instance, can never be replayed into this copy.
        std::string pattern = m_workFolder + "/medialibrary-XXXXXX";
        // mkdtemp replaces the six X characters in place, which is why it gets the string's own
        // writable buffer, and creates a directory only the current user can enter.
        if (!::mkdtemp(pattern.data()))
            return setError(1000, "Cannot make a work folder for the library in " + m_workFolder + ".");
        // Set only after success: after a failure the member stays empty, the next load tries
        // again and the destructor has nothing to remove.
        m_privateFolder = pattern;
    }
    return copySources();
}

// Brings one file over, from the mounted volume or from the device. Only the main file decides the
// result; a missing or failed companion does not fail the load.
bool iPodDBParser::fetch(const std::string& source, const std::string& localPath, bool withCompanions)
{
    const bool copied = m_mountPath ? m_device->copyLocalFile(source, localPath)
                                    : m_device->copyFromDevice(source, localPath, 0);
    if (!copied)
        return false;
    if (withCompanions) {
        // Changes not yet checkpointed live in these; a library may have none.
        for (const char* companion : {"-shm", "-wal"}) {
            // SQLite finds a companion by its name beside the database, so the suffix is added to
            // both paths: "MediaLibrary.sqlitedb" is joined by "MediaLibrary.sqlitedb-wal".
            const std::string from = source + companion;
            const bool exists = m_mountPath ? m_device->localFileExists(from) : m_device->fileExists(from);
            // Whatever a failed copy left behind is deleted, so that SQLite does not open the
            // database with a half-copied companion.
            if (exists && !(m_mountPath ? m_device->copyLocalFile(from, localPath + companion)
                                        : m_device->copyFromDevice(from, localPath + companion, 0)))
                std::filesystem::remove(localPath + companion);
        }
    }
    return true;
}

bool iPodDBParser::copySources()
{
    std::string root;
    if (m_mountPath) {
        root = *m_mountPath + "/iPod_Control";
    } else {
        // Only a real device needs a connection and the media partition; a mounted iPod is read
        // through ordinary paths.
        if (!m_device->isConnected())
            return setError(1002, "Device not connected !");
        if (!m_device->connectToMediaPartition())
            return false;
        root = "/iTunes_Control";
    }
    const auto exists = [this](const std::string& path) {
        return m_mountPath ? m_device->localFileExists(path) : m_device->fileExists(path);
    };
    // The first layout present is final: if copying or parsing it fails, the load fails and does
    // not fall back to an older layout further down.
    if (exists(root + kV2Suffix)) {
        const std::string path = local("MediaLibrary.sqlitedb");
        return fetch(root + kV2Suffix, path, true) && parseSQLiteDBV2(path);
    }
    if (exists(root + kV1LibrarySuffix)) {
        const std::string library = local("Library.itdb"), dynamic = local("Dynamic.itdb"),
                          locations = local("Locations.itdb");
        // The V1 library is split over three files that are queried together, so the chain stops
        // at the first one that cannot be fetched and nothing is parsed.
        return fetch(root + kV1LibrarySuffix, library, true) && fetch(root + kV1DynamicSuffix, dynamic, true) &&
               fetch(root + kV1LocationsSuffix, locations, true) && parseSQLiteDBV1(library, dynamic, locations);
    }
    if (exists(root + kITunesDBSuffix)) {
        const std::string path = local("iTunesDB");
        // This file is no SQLite database and has no companions. Its place on the device goes
        // along so that error messages can show it instead of the private copy.
        return fetch(root + kITunesDBSuffix, path, false) && parseiTunesDB(path, root + kITunesDBSuffix);
    }
    return setError(1001, "Your iPod library seems empty.");
}

// False means that the query failed. If it yields no value, result keeps what the caller put in,
// so callers start it at 0.
bool iPodDBParser::count(const std::string& sql, std::int64_t& result)
{
    return m_db.exec(sql, [&result](const SqliteRow& row) {
        if (const auto value = row.int64(0))
            result = *value;
    });
}

// ---- schema V2 ------------------------------------------------------------------

bool iPodDBParser::parseSQLiteDBV2(const std::string& path)
{
    clear();
    if (!m_db.open(path))
        return setError(1000, kCannotOpen);
    return getPlaylistsFromDBV2() && getTracksFromDBV2();
}

bool iPodDBParser::getPlaylistsFromDBV2()
{
    return readPlaylists(2, "container_pid");
}

// Shared by both schemas, which differ in the id column and in how members are stored. The
// playlists are collected first and their members queried afterwards, so no query runs inside
// another's row callback.
bool iPodDBParser::readPlaylists(int version, const char* idColumn)
{
    const std::string method = std::string("iPodDBParser::getPlaylistsFromDBV") + std::to_string(version) +
                               " : Cannot get ";
    const std::string from = " from SQLite DB V" + std::to_string(version) + ". Details : %s";
    std::int64_t total = 0;
    if (!count(std::string("SELECT count(") + idColumn + ") AS total_playlists FROM container " + kPlaylistWhere,
               total)) {
        // This error stays on the device object even when a V2 load then goes on and succeeds, so
        // success has to be judged by the return value.
        setError(1000, withDetails((method + "total of playlists" + from).c_str()));
        // The newer library is read on without its playlists.
        return version == 2;
    }
    if (total <= 0)
        return true;
    // The total comes from the file, so the reservation is capped at 1048576 entries: a damaged
    // count cannot request absurd amounts of memory. A longer list still fits, because the vector
    // grows as needed.
    m_playlists.reserve(static_cast<std::size_t>(std::min<std::int64_t>(total, 1 << 20)));
    if (!m_db.exec(std::string("SELECT ") + idColumn + ", name, smart_is_dynamic FROM container " + kPlaylistWhere +
                       " ORDER BY name_order",
                   [this](const SqliteRow& row) { readPlaylistRow(row); }))
        return setError(1000, withDetails((method + "playlists" + from).c_str()));
    // A playlist whose members cannot be read stays, empty.
    for (iPodPlaylist& playlist : m_playlists) {
        if (version == 2)
            getPlaylistTracksFromDBV2(playlist);
        else
            getPlaylistTracksFromDBV1(playlist);
    }
    return true;
}

// V2 packs a playlist's members into blobs instead of one row per member. The ids of all rows
// found are appended in the order in which they arrive.
bool iPodDBParser::getPlaylistTracksFromDBV2(iPodPlaylist& playlist)
{
    playlist.trackIds.clear();
    // The cast matches %lld: std::int64_t is plain long on some platforms, and a mismatched
    // argument type is undefined behaviour.
    const std::string sql = SqliteDatabase::format(
        "SELECT item_pid_data, LENGTH(item_pid_data) as data_size FROM container_items WHERE container_pid = %lld",
        static_cast<long long>(playlist.id));
    const bool read = m_db.exec(sql, [&playlist](const SqliteRow& row) {
        // Consecutive little-endian 64-bit ids; a partial id at the end is ignored.
        const std::string data = row.blob(0, 1);
        // A blob of 20 bytes gives two ids, at 0 and 8; at 16 the test 24 <= 20 fails and the last
        // 4 bytes are left.
        for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
            // Working from the highest byte down makes the result independent of the machine's
            // byte order: 2A 01 followed by six zero bytes gives 0x012A, or 298. The unsigned type
            // keeps the shifts well defined when the top bit is set; such an id ends up negative,
            // as SQLite's signed integers hold it.
            std::uint64_t id = 0;
            for (int byte = 7; byte >= 0; --byte)
                id = (id << 8) | static_cast<unsigned char>(data[at + byte]);
            playlist.trackIds.push_back(static_cast<std::int64_t>(id));
        }
    });
    if (!read)
        return setError(1000, withDetails("iPodDBParser::getPlaylistTracksFromDBV2 : Cannot get playlist tracks from "
                                          "SQLite DB V2. Details : %s"));
    return true;
}

bool iPodDBParser::getTracksFromDBV2()
{
    std::int64_t total = 0;
    // Uses the same conditions as the track query below. Despite the LEFT JOIN, an item without an
    // item_extra row is left out, because its is_rental is NULL and NULL = 0 is not true.
    if (!count("SELECT count(item.item_pid) AS total_tracks FROM item LEFT JOIN item_extra ON item_extra.item_pid = "
               "item.item_pid WHERE NOT item.base_location_id = 0 AND item_extra.is_rental = 0",
               total))
        return setError(1000, withDetails("iPodDBParser::getTracksFromDBV2 : It seems that your iPod's database is "
                                          "corrupted. Details : %s"));
    if (total <= 0)
        return true;
    m_tracks.reserve(static_cast<std::size_t>(std::min<std::int64_t>(total, 1 << 22)));
    const bool read = m_db.exec(
        "SELECT item.item_pid, item_extra.title, item_artist.item_artist, album.album, genre.genre, "
        "item_extra.comment, composer.composer, item.track_number, item_extra.track_count, item.disc_number, "
        "item_extra.disc_count, item_extra.total_time_ms, item_extra.start_time_ms, item_extra.stop_time_ms, "
        "item_extra.media_kind, item_stats.play_count_user, item_stats.date_played, item_stats.skip_count_user, "
        "item_stats.date_skipped, item_stats.user_rating, item_extra.location, item_extra.date_created, "
        "item_extra.file_size, item_extra.file_type, item_extra.bpm, base_location.path, item_extra.is_itunes_u, "
        "item_extra.is_podcast, item_extra.is_audible_audio_book FROM item LEFT JOIN item_extra ON "
        "item_extra.item_pid = item.item_pid LEFT JOIN item_stats ON item_stats.item_pid = item.item_pid LEFT JOIN "
        "item_artist ON item_artist.item_artist_pid = item.item_artist_pid LEFT JOIN album ON album.album_pid = "
        "item.album_pid LEFT JOIN genre ON genre.genre_id = item.genre_id LEFT JOIN composer ON "
        "composer.composer_pid = item.composer_pid LEFT JOIN base_location ON base_location.base_location_id = "
        "item.base_location_id WHERE NOT item.base_location_id = 0 AND item_extra.is_rental = 0",
        [this](const SqliteRow& row) { readTrackRow(row); });
    if (!read)
        return setError(1000, withDetails("iPodDBParser::getTracksFromDBV2 : Cannot get tracks from SQLite DB V2. "
                                          "Details : %s"));
    return true;
}

// ---- schema V1 ------------------------------------------------------------------

bool iPodDBParser::parseSQLiteDBV1(const std::string& library, const std::string& dynamic, const std::string& locations)
{
    clear();
    // The library has to be opened first: it becomes the main database to which the other two
    // files are attached.
    if (!m_db.open(library))
        return setError(1000, kCannotOpen);
    for (const auto& [path, alias] : {std::pair{dynamic, "DynamicDB"}, std::pair{locations, "LocationDB"}}) {
        if (!m_db.attach(path, alias))
            return setError(1000, withDetails("iPodDBParser::parseSQLiteDBV1 : It seems that your iPod's database is "
                                              "corrupted ! Details : %s"));
    }
    // Older libraries lack the book and rental columns: the schema says so
    // once, up front (the error text of a failed query is no reliable sign).
    std::set<std::string> columns;
    // Column 1 of table_info is the column's name. The result of exec is not checked, because a
    // failure shows as an empty set, which is handled below.
    m_db.exec("PRAGMA table_info(item)", [&columns](const SqliteRow& row) { columns.insert(row.string(1)); });
    const bool hasFlags = columns.count("is_book") && columns.count("is_digital_booklet") && columns.count("is_rental");
    // Variant 1 needs proof: columns were listed and at least one of the three is missing. With an
    // empty set the variant stays 2, and the counts that rely on these columns then fail and
    // report the problem. This must be settled before the readers below, which choose their SQL by
    // it.
    m_schemaVariant = !columns.empty() && !hasFlags ? 1 : 2;
    return getPlaylistsFromDBV1() && getTracksFromDBV1();
}

bool iPodDBParser::getPlaylistsFromDBV1()
{
    return readPlaylists(1, "pid");
}

// V1 keeps one row per member, and physical_order gives the playlist's sequence. The count comes
// first, with the book and rental filter only where the schema has those columns.
bool iPodDBParser::getPlaylistTracksFromDBV1(iPodPlaylist& playlist)
{
    playlist.trackIds.clear();
    const long long id = static_cast<long long>(playlist.id);
    std::int64_t total = 0;
    if (m_schemaVariant == 2) {
        if (!count(SqliteDatabase::format("SELECT count(item_to_container.item_pid) AS total_tracks FROM "
                                          "item_to_container LEFT JOIN item ON item_to_container.item_pid = item.pid "
                                          "WHERE item.is_book = 0 AND item.is_digital_booklet = 0 AND item.is_rental "
                                          "= 0 AND item_to_container.container_pid = %lld",
                                          id),
                   total)) {
            // The message below has no place for SQLite's text, so it is stored for setError to
            // append.
            m_sqliteErrorDetails = m_db.lastError();
            return setError(1000, "iPodDBParser::getPlaylistTracksFromDBV1 : Your iPod library version is currently "
                                  "not supported.");
        }
    } else if (!count(SqliteDatabase::format("SELECT count(item_to_container.item_pid) AS total_tracks FROM "
                                             "item_to_container LEFT JOIN item ON item_to_container.item_pid = "
                                             "item.pid WHERE item_to_container.container_pid = %lld",
                                             id),
                      total)) {
        return setError(1000, withDetails("iPodDBParser::getPlaylistTracksFromDBV1 : Cannot get total playlist tracks "
                                          "! Details : %s"));
    }
    // The filtered count decides whether members are read at all, not how many: one song and three
    // books count as 1, yet the query below returns four ids.
    if (total <= 0)
        return true;
    // The members may include books and rentals that the count left out: the
    // list takes every id returned.
    playlist.trackIds.reserve(static_cast<std::size_t>(std::min<std::int64_t>(total, 1 << 22)));
    const bool read = m_db.exec(
        SqliteDatabase::format(
            "SELECT item_pid FROM item_to_container WHERE container_pid = %lld ORDER BY physical_order", id),
        [&playlist](const SqliteRow& row) {
            // Rows without an id are skipped, so no made-up 0 enters the list.
            if (const auto member = row.int64(0))
                playlist.trackIds.push_back(*member);
        });
    if (!read)
        return setError(1000, withDetails("iPodDBParser::getPlaylistTracksFromDBV1 : Cannot get playlist tracks from "
                                          "SQLite DB V1. Details : %s"));
    return true;
}

// Works like its V2 counterpart, except that the conditions and the flag columns depend on
// m_schemaVariant.
bool iPodDBParser::getTracksFromDBV1()
{
    std::int64_t total = 0;
    if (m_schemaVariant == 2) {
        if (!count("SELECT count(pid) AS total_tracks FROM item WHERE is_book = 0 AND is_digital_booklet = 0 AND "
                   "is_rental = 0",
                   total)) {
            m_sqliteErrorDetails = m_db.lastError();
            return setError(1001, "iPodDBParser::getTracksFromDBV1 : Your iPod library version is currently not "
                                  "supported.");
        }
    } else if (!count("SELECT count(pid) AS total_tracks FROM item", total)) {
        return setError(1000, withDetails("iPodDBParser::getTracksFromDBV1 : It seems that your iPod's database is "
                                          "corrupted ! Details : %s"));
    }
    if (total <= 0)
        return true;
    m_tracks.reserve(static_cast<std::size_t>(std::min<std::int64_t>(total, 1 << 22)));
    std::string sql = std::string(kTrackColumnsV1);
    // The flags have to come between the column list and the FROM that opens kTrackJoinsV1. In
    // variant 1 neither the flags nor the filter are added, since naming a column that does not
    // exist would fail the whole query.
    if (m_schemaVariant == 2)
        sql += std::string(", item.is_itunes_u, item.is_podcast, item.is_audio_book") + kTrackJoinsV1 +
               " WHERE item.is_book = 0 AND item.is_digital_booklet = 0 AND item.is_rental = 0";
    else
        sql += kTrackJoinsV1;
    if (!m_db.exec(sql, [this](const SqliteRow& row) { readTrackRow(row); }))
        return setError(1000, withDetails("iPodDBParser::getTracksFromDBV1 : Cannot get tracks from SQLite DB V1. "
                                          "Details : %s"));
    return true;
}

// ---- rows -------------------------------------------------------------------------

void iPodDBParser::readPlaylistRow(const SqliteRow& row)
{
    const auto id = row.int64(0);
    const auto name = row.text(1);
    if (!id || !name)
        return;
    iPodPlaylist playlist;
    playlist.id = *id;
    playlist.name = std::string(*name);
    playlist.isSmart = row.int32(2).value_or(0) == 1 ? 1 : 0;
    // This is the first playlist kept, not the first row returned: rows without an id or name have
    // already been skipped.
    if (m_playlists.empty())
        m_firstPlaylistId = playlist.id;
    m_playlists.push_back(std::move(playlist));
}

// Serves the V1 and V2 queries alike, purely by column position. A row without an id or title is
// dropped, while most other missing values become 0 or empty text.
void iPodDBParser::readTrackRow(const SqliteRow& row)
{
    const auto id = row.int64(0);
    const auto title = row.text(1);
    if (!id || !title)
        return;
    iPodTrack track;
    track.id = *id;
    track.title = std::string(*title);
    track.artist = row.string(2);
    track.album = row.string(3);
    track.genre = row.string(4);
    track.comment = row.string(5);
    track.composer = row.string(6);
    track.trackNumber = row.int32(7).value_or(0);
    track.trackCount = row.int32(8).value_or(0);
    track.discNumber = row.int32(9).value_or(0);
    track.discCount = row.int32(10).value_or(0);
    track.durationMs = row.int64(11).value_or(0);
    track.startTimeMs = row.int64(12).value_or(0);
    track.stopTimeMs = row.int64(13).value_or(0);
    const std::int64_t sourceKind = row.int64(14).value_or(0);
    track.playCount = row.int32(15).value_or(0);
    track.dateLastPlayed = fromAppleEpoch(row.int64(16));
    track.skipCount = row.int32(17).value_or(0);
    track.dateSkipped = fromAppleEpoch(row.int64(18));
    track.rating = row.int32(19).value_or(0);
    // A base of "iTunes_Control/Music/F00" and a location of "ABCD.mp3" give
    // "/iTunes_Control/Music/F00/ABCD.mp3"; without a base it is "/ABCD.mp3". With no location the
    // field stays empty, and the row is dropped further down.
    if (const auto location = row.text(20)) {
        const auto base = row.text(25);
        track.location = "/" + (base ? std::string(*base) + "/" : std::string()) + std::string(*location);
    }
    track.dateAdded = fromAppleEpoch(row.int64(21));
    track.fileSize = row.int64(22).value_or(0);
    track.fileType = row.string(23);
    track.bpm = row.int32(24).value_or(0);
    // An entry without a file location or with size 0 is not stored, so m_tracks can end up
    // shorter than the total counted before.
    if (track.location.empty() || track.fileSize == 0)
        return;
    track.location = replaceAll(std::move(track.location), ':', '/');
    // Variant 1's query ends at column 25, so columns 26 to 28 may be read only in variant 2.
    const bool flags = m_schemaVariant == 2;
    // The flags are tested in a fixed order and the first one set wins: a track marked both iTunes
    // U and podcast becomes iTunes U. The source's own media kind counts only when no flag is set.
    if (flags && row.int32(26).value_or(0) == 1)
        track.mediaKind = iPodMediaKindiTunesU;
    else if (flags && row.int32(27).value_or(0) == 1)
        track.mediaKind = iPodMediaKindPodcast;
    else if (flags && row.int32(28).value_or(0) == 1)
        track.mediaKind = iPodMediaKindAudiobook;
    else
        track.mediaKind = mediaKindFromSourceKind(sourceKind);
    storeTrack(std::move(track));
}

void iPodDBParser::storeTrack(iPodTrack track)
{
    // Numbers start at 1 and follow the order of storing. As dropped rows never get here, the
    // sequence has no gaps.
    track.physicalOrder = static_cast<std::int64_t>(m_tracks.size()) + 1;
    m_tracks.push_back(std::move(track));
}

// ---- classic iTunesDB --------------------------------------------------------------

std::string iPodDBParser::helperProgram(const std::string& selfLink)
{
    // A non-empty environment variable takes precedence over the search; an empty one is treated
    // as unset.
    if (const char* program = std::getenv("QUENBAR_IPODDB_PROGRAM"); program && *program)
        return program;
    std::error_code ec;
    // The link's target is taken to be the running program, and the helper is expected in the same
    // directory. An unreadable link or a relative target gives an empty string, which
    // parseiTunesDB reports as a failure to start.
    const std::filesystem::path self = std::filesystem::read_symlink(selfLink, ec);
    if (ec || !self.is_absolute())
        return std::string();
    return (self.parent_path() / "quenbar-ipoddb").string();
}

// libgpod parses in quenbar-ipoddb: a database that crashes it, or makes it
// ask for more memory or time than any real library needs, ends only that
// process and is reported as corrupted here.
bool iPodDBParser::parseiTunesDB(const std::string& path, const std::string& sourcePath)
{
    // Resets the results, then runs the helper on the copied file and reads back the record file
    // it wrote. The two processes share nothing but these files, the exit status and the error
    // output.
    clear();
    const std::string records = path + ".records";
    platform::ProcessRunner::Options options;
    options.timeout = kHelperTimeout;
    const std::string helper = helperProgram();
    // When there is no helper path only startError is filled in; the message further down relies
    // on a fresh Result having the outcome NotStarted.
    platform::ProcessRunner::Result result;
    if (helper.empty())
        result.startError = "this program's own folder cannot be read";
    else
        result = platform::ProcessRunner::run({helper, "--memory-mb", std::to_string(kHelperMemoryMb), path, records},
                                              options);

    // This text stands unless a case below has something better, for example after a timeout, a
    // crash, another exit status or records that cannot be decoded.
    std::string details = "Instance of iTDB var is null. iTunesDB file is probablly corrupted.";
    bool read = false;
    if (result.succeeded()) {
        read = readRecords(records);
    } else if (result.outcome == platform::ProcessRunner::Outcome::NotStarted) {
        details = "The database reader could not be started: " + result.startError;
    } else if (result.outcome == platform::ProcessRunner::Outcome::Exited && result.exitCode == kHelperRefused) {
        // The helper's error output is used only with the status that means refusal. It is cleaned
        // first, and then the private path in it is replaced.
        if (std::string reason = firstLine(result.standardError); !reason.empty())
            details = shownAsOnTheDevice(std::move(reason), path, sourcePath);
    }
    std::error_code ec;
    // The records are removed whatever the outcome. With the error code a file that was never
    // written is no problem.
    std::filesystem::remove(records, ec);
    if (!read)
        return setError(1000, "It seems that your iPod's database is corrupted ! Details : " + details);
    return true;
}

bool iPodDBParser::readRecords(const std::string& path)
{
    std::error_code ec;
    // The size is checked before the buffer is allocated, so an oversized record file costs no
    // memory.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxRecordsBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // The read fails if fewer bytes arrive than the size measured above, so a shortened file is
    // refused and not decoded with zeros at its end.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
        return false;
    // Tracks are decoded into a list of their own because each has to pass through storeTrack for
    // its number. Playlists go straight into m_playlists, which the caller has just cleared.
    std::vector<iPodTrack> tracks;
    if (!iPodDatabaseRecords::decode(bytes, tracks, m_playlists))
        return false;
    m_tracks.reserve(tracks.size());
    for (iPodTrack& track : tracks)
        storeTrack(std::move(track));
    // Without playlists m_firstPlaylistId keeps the 0 set by clear.
    if (!m_playlists.empty())
        m_firstPlaylistId = m_playlists.front().id;
    return true;
}
