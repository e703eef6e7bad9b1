#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

struct sqlite3;

// One entry of the player library.
struct PlayerLibraryTrack {
    QString persistentId; // 16 upper-case hex digits
    QString title;
    QString artist;
    QString album;
    int duration = 0; // whole seconds
    QString location; // absolute path of the media file
};

// The computer's media player library of our own: an SQLite file that lists
// the tracks and playlists, media files in the music folder by artist and
// album, and every playlist also as an .m3u8 file in the music folder, so that
// any player watching that folder finds them. Files are written under a
// temporary name and renamed into place; names made from track data follow the
// portable rule of ExportFileNames and never replace another file.
class PlayerLibrary {
public:
    // The properties an added track may carry, as the copy names them.
    static const QStringList& propertyNames();

    explicit PlayerLibrary(QString libraryFile);
    ~PlayerLibrary();
    PlayerLibrary(const PlayerLibrary&) = delete;
    PlayerLibrary& operator=(const PlayerLibrary&) = delete;

    // Opens (creating when missing) the library file; false with `error()`.
    bool open();
    const QString& error() const { return m_error; }

    // The library's music folder, made when missing: its own setting, else the
    // user's XDG music folder. Empty, with `error()`, when it cannot be made.
    QString musicFolder();
    void setMusicFolder(const QString& folder);
    // Whether an added file is copied into the music folder (the default) or
    // listed where it lies.
    bool copiesIntoMusicFolder();
    void setCopiesIntoMusicFolder(bool copies);

    // Where `file` would be listed if it were added with no artist or album.
    // Changes nothing.
    QString placeFor(const QString& file);

    // Adds a media file with the given properties (see propertyNames; others
    // are ignored) and returns its persistent ID. A file the library already
    // holds (the same location, or the same content at the place it would be
    // copied to) gives the ID it already has.
    std::optional<QString> addTrack(const QString& file, const QVariantMap& properties);
    // Appends the entries matching each title and artist pair to the playlist
    // of that name (made when missing) and rewrites its .m3u8 file. Returns
    // the playlist's persistent ID.
    std::optional<QString> addToPlaylist(const QString& name, const QStringList& titles, const QStringList& artists);

    // Every entry, in the order added.
    std::vector<PlayerLibraryTrack> tracks();
    // The entries of a playlist in order; empty when there is no such playlist.
    std::vector<PlayerLibraryTrack> playlistTracks(const QString& name);
    // The .m3u8 file of a playlist; empty when there is no such playlist.
    QString playlistFile(const QString& name);

private:
    std::optional<QString> setting(const QString& key);
    bool setSetting(const QString& key, const QString& value);
    std::optional<QString> idAtLocation(const QString& location);
    std::optional<QString> copyIntoMusicFolder(const QString& file, const QVariantMap& properties);
    std::optional<QString> insertTrack(const QString& location, const QVariantMap& properties);
    // Copies `from` to the free name `to` through a recorded partial file of
    // our own naming, locked while it is written; false when `to` was taken
    // meanwhile or the copy failed, leaving no partial file.
    bool copyThroughPartial(const QString& from, const QString& to, QString& error);
    // Removes the recorded partial files whose writer is gone (a relay killed
    // mid-copy; where the file system gives no lock, those unchanged for a
    // day); the one being written stays, and so does anything but a regular
    // file found under a recorded name.
    void sweepPartialFiles();
    bool recordPartialFile(const QString& path, bool inFlight);
    bool writePlaylistFile(const QString& playlistId, const QString& fileName);
    QString playlistFileName(const QString& name);
    bool fail(const QString& text);
    bool failSql(const QString& what);

    QString m_libraryFile;
    sqlite3* m_db = nullptr;
    QString m_error;
};
