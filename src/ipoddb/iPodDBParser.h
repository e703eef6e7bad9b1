#pragma once

#include "iPodPlaylist.h"
#include "iPodTrack.h"

#include "personaldata/SqliteDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class iOSDeviceDataAccess;

// Finds the media library database of a device or of a classic iPod, copies it
// into a private folder of its own and reads it into track and playlist
// records. Three sources, tried in this order: "MediaLibrary.sqlitedb", the
// older "Library.itdb" with "Dynamic.itdb" and "Locations.itdb", and a classic
// iPod's "iTunesDB". One reader serves one load on its calling thread; a
// failure returns false and leaves an error code and text in the session.
class iPodDBParser {
public:
    // Without a mount path the library is the connected iOS device's, read
    // over its media partition; with one, a classic iPod mounted there.
    iPodDBParser(iOSDeviceDataAccess* device, std::string workFolder, std::optional<std::string> mountPath);
    ~iPodDBParser();
    iPodDBParser(const iPodDBParser&) = delete;
    iPodDBParser& operator=(const iPodDBParser&) = delete;

    bool parseDB();

    const std::vector<iPodTrack>& tracks() const { return m_tracks; }
    const std::vector<iPodPlaylist>& playlists() const { return m_playlists; }
    std::int64_t firstPlaylistId() const { return m_firstPlaylistId; }
    // 1 for the older library without the book and rental columns, else 2.
    int schemaVariant() const { return m_schemaVariant; }

    // The readers of each source, over local copies.
    bool parseSQLiteDBV2(const std::string& path);
    bool parseSQLiteDBV1(const std::string& library, const std::string& dynamic, const std::string& locations);
    // `sourcePath` is the database's place on the device, which messages name.
    bool parseiTunesDB(const std::string& path, const std::string& sourcePath);

    // QUENBAR_IPODDB_PROGRAM, else quenbar-ipoddb beside the program that
    // `selfLink` names (this process's own by default); empty when that link
    // cannot be read, never a bare name that a search of PATH would find.
    static std::string helperProgram(const std::string& selfLink = "/proc/self/exe");

private:
    void clear();
    bool copySources();
    bool fetch(const std::string& source, const std::string& local, bool withCompanions);

    // The playlists of either SQLite library, then their members.
    bool readPlaylists(int version, const char* idColumn);
    bool getPlaylistsFromDBV2();
    bool getPlaylistTracksFromDBV2(iPodPlaylist& playlist);
    bool getTracksFromDBV2();
    bool getPlaylistsFromDBV1();
    bool getPlaylistTracksFromDBV1(iPodPlaylist& playlist);
    bool getTracksFromDBV1();

    bool count(const std::string& sql, std::int64_t& result);
    void readPlaylistRow(const SqliteRow& row);
    void readTrackRow(const SqliteRow& row);
    void storeTrack(iPodTrack track);
    bool readRecords(const std::string& path);

    bool setError(int code, const std::string& text);
    // A text with "%s" replaced by the last SQLite error, which stays pending.
    std::string withDetails(const char* format);
    std::string local(const char* name) const;

    iOSDeviceDataAccess* m_device;
    std::string m_workFolder;
    std::optional<std::string> m_mountPath;
    // This reader's own folder for the copies, removed with the reader.
    std::string m_privateFolder;

    SqliteDatabase m_db;
    std::optional<std::string> m_sqliteErrorDetails;
    std::vector<iPodTrack> m_tracks;
    std::vector<iPodPlaylist> m_playlists;
    std::int64_t m_firstPlaylistId = 0;
    int m_schemaVariant = 2;
};
