/*
 * Keeps tracks, playlists and settings in one SQLite database and puts the matching media and
 * .m3u8 files into the music folder. open() must succeed before any call that reads or writes the
 * library, since those work on the shared handle m_db. addTrack lists a file where it lies or
 * hands it to copyIntoMusicFolder, which copies under a recorded partial name, renames, and only
 * then inserts the row. addToPlaylist changes the database in one transaction and afterwards
 * rebuilds the playlist file from the stored rows. Failure texts go to m_error through fail() and
 * failSql(), and a later success does not clear them.
 */
#include "PlayerLibrary.h"

#include "PlayerLibraryPlaces.h"

#include "platform/AtomicFile.h"
#include "platform/ExportFileNames.h"
#include "platform/FileLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Run at each open(), so every statement has to be harmless on a library that already has its
// tables. playlist_item has no key on purpose of order: the same track may stand in a playlist
// twice, and the implicit rowid gives the sequence the queries sort by.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS setting (key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS track (persistent_id TEXT PRIMARY KEY, location TEXT UNIQUE NOT NULL,"
    " title TEXT, album TEXT, artist TEXT, rating INTEGER, genre TEXT, playcount INTEGER,"
    " dateLastPlayed INTEGER, discCount INTEGER, discNumber INTEGER, trackCount INTEGER,"
    " trackNumber INTEGER, skipcount INTEGER, duration INTEGER);"
    "CREATE TABLE IF NOT EXISTS playlist (persistent_id TEXT PRIMARY KEY, name TEXT UNIQUE NOT NULL,"
    " file_name TEXT UNIQUE NOT NULL);"
    "CREATE TABLE IF NOT EXISTS playlist_item (playlist_id TEXT NOT NULL, track_id TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS partial_file (path TEXT PRIMARY KEY);";

// 1,048,576 bytes: the size of one read, both when comparing two files and when copying one.
constexpr qint64 kCompareChunk = 1 << 20;
// A partial file is ".<start of the name>.quenbar-partial-<16 hex digits>",
// and the name keeps this much room for what is added around it.
const QString kPartialMark = QStringLiteral("quenbar-partial-");
// The additions take 34 bytes: two dots, the 16 characters of the mark and 16 hex digits. A longer
// mark must still fit in this room.
constexpr int kPartialRoomBytes = 40;

// Statements are held only in locals, so they are finalized before the destructor closes the
// connection; sqlite3_close refuses to close while one is left.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Gives null when the SQL cannot be prepared. The reason stays on the connection, so a caller can
// still report it with failSql().
Statement prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    // On failure SQLite sets the pointer to null, so nothing is left to finalize.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    return Statement(statement);
}

void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because `bytes` is gone
    // when this function returns.
    sqlite3_bind_text(statement, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// Picks the SQLite type from the variant's type. Missing values become NULL, which the reading
// queries replace through IFNULL. A date becomes seconds since the epoch, so one day after it is
// stored as 86400. A number that arrives as text is bound as text, and the INTEGER column turns
// "80" into 80.
void bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        sqlite3_bind_null(statement, index);
    else if (value.typeId() == QMetaType::QString)
        bindText(statement, index, value.toString());
    else if (value.typeId() == QMetaType::QDateTime)
        sqlite3_bind_int64(statement, index, value.toDateTime().toSecsSinceEpoch());
    else
        sqlite3_bind_int64(statement, index, value.toLongLong());
}

QString columnText(sqlite3_stmt* statement, int column)
{
    // The text is fetched before its byte count, because fetching it may convert the value and so
    // change the count. NULL gives a null string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

// The first column of the first row of a query with one text parameter.
std::optional<QString> firstText(sqlite3* db, const char* sql, const QString& parameter)
{
    // No row and a failed query look the same to the caller: both give nullopt. A row whose column
    // is NULL gives an empty string instead.
    const Statement statement = prepare(db, sql);
    if (!statement)
        return std::nullopt;
    bindText(statement.get(), 1, parameter);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;
    return columnText(statement.get(), 0);
}

QString newPersistentId()
{
    // Zero padding keeps the length at 16 digits for small numbers too: 255 becomes
    // "00000000000000FF". copyThroughPartial also uses such an ID to make its partial name unique.
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')).toUpper();
}

// A folder entry made from track data, or `fallback` when the data is empty.
QString entryName(const QVariant& value, const QString& fallback)
{
    // A property that was not given is an invalid variant, which turns into an empty string and so
    // takes the fallback, as does text of spaces only.
    const QString text = value.toString().trimmed();
    return ExportFileNames::safeFileName(text.isEmpty() ? fallback : text);
}

// Compares the sizes first, so that files of different length are never read. With equal sizes the
// chunks stay in step: two files of 2.5 MiB take three reads each, the last of half a chunk. Two
// empty files that can be opened count as equal, since the loop does not run.
bool sameContent(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    while (!first.atEnd()) {
        if (first.read(kCompareChunk) != second.read(kCompareChunk))
            return false;
    }
    return true;
}

// Writes all of `source` to `fd`.
bool copyInto(QFile& source, int fd, QString& error)
{
    // The buffer may start uninitialized because only the `got` bytes just read are ever written
    // out.
    QByteArray chunk(kCompareChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(chunk.data(), chunk.size());
        if (got < 0) {
            error = source.errorString();
            return false;
        }
        if (got == 0)
            return true;
        // write() may take less than it was offered. With 1000 bytes read and 600 written, `done`
        // is 600 and the next round offers the remaining 400. A call interrupted by a signal is
        // repeated from the same position.
        for (qint64 done = 0; done < got;) {
            const ssize_t n = ::write(fd, chunk.constData() + done, static_cast<std::size_t>(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            done += n;
        }
    }
}

// A playlist entry that every player resolves: relative to the playlist as
// "./…" (so it never starts like a tag or comment), or a file URL when the
// path holds characters that would end the line.
QString playlistEntry(const QDir& folder, const QString& location)
{
    // With the playlist in /home/u/Music, the file /home/u/Music/A/B/c.mp3 becomes "./A/B/c.mp3"
    // and /home/u/c.mp3 becomes "../c.mp3". Relative entries stay valid when the whole folder is
    // moved.
    const QString relative = folder.relativeFilePath(location);
    if (ExportFileNames::oneLine(relative) != relative)
        return QString::fromUtf8(QUrl::fromLocalFile(location).toEncoded());
    return relative.startsWith(QLatin1String("../")) ? relative : QStringLiteral("./") + relative;
}

// Reads columns by position: ID, title, artist, album, duration, location. The queries in
// tracks(), playlistTracks() and writePlaylistFile() have to select them in exactly this order,
// and bind their parameters before the call.
std::vector<PlayerLibraryTrack> readTracks(sqlite3_stmt* statement)
{
    std::vector<PlayerLibraryTrack> tracks;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        tracks.push_back({columnText(statement, 0), columnText(statement, 1), columnText(statement, 2),
                          columnText(statement, 3), sqlite3_column_int(statement, 4), columnText(statement, 5)});
    }
    return tracks;
}

// Removes the partial file `name` unless its writer still holds its lock
// (its writer holds it while it copies); false while it does. Never waits:
// a FIFO put in its place is not opened, and not ours to remove.
bool removeIfAbandoned(const QByteArray& name)
{
    // EWOULDBLOCK means that the writer still holds the lock, so the record must stay. Other
    // failures, such as a file that no longer exists, return true and let the caller drop the
    // record.
    const int fd = platform::FileLock::openAbandoned(AT_FDCWD, name.constData());
    if (fd < 0)
        return errno != EWOULDBLOCK;
    ::unlink(name.constData());
    ::close(fd);
    return true;
}

} // namespace

// These names double as column names of the track table: insertTrack puts them into its SQL text
// as they are. A new property therefore needs a column of the same name.
const QStringList& PlayerLibrary::propertyNames()
{
    static const QStringList names = {
        QStringLiteral("title"),          QStringLiteral("album"),       QStringLiteral("artist"),
        QStringLiteral("rating"),         QStringLiteral("genre"),       QStringLiteral("playcount"),
        QStringLiteral("dateLastPlayed"), QStringLiteral("discCount"),   QStringLiteral("discNumber"),
        QStringLiteral("trackCount"),     QStringLiteral("trackNumber"), QStringLiteral("skipcount"),
        QStringLiteral("duration"),
    };
    return names;
}

PlayerLibrary::PlayerLibrary(QString libraryFile) : m_libraryFile(std::move(libraryFile)) {}

// Closing a null handle does nothing, so a library that was never opened, or failed to open, can
// be destroyed too.
PlayerLibrary::~PlayerLibrary()
{
    sqlite3_close(m_db);
}

bool PlayerLibrary::open()
{
    if (m_db)
        return true;
    // SQLite creates the file but not the folders above it. If they cannot be made, the open below
    // fails and reports it.
    QDir().mkpath(QFileInfo(m_libraryFile).absolutePath());
    if (sqlite3_open_v2(m_libraryFile.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // SQLite hands out a handle even when opening fails, and the message is read from it, so
        // this comes before the close. Setting m_db back to null lets open() be tried again and
        // keeps the destructor from closing twice.
        failSql(QStringLiteral("The player library \"%1\" cannot be opened").arg(m_libraryFile));
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // The program reads while the relay writes.
    sqlite3_busy_timeout(m_db, 10000);
    // The busy timeout is already set here, so creating the tables also waits up to ten seconds
    // for another connection's lock.
    if (sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        failSql(QStringLiteral("The player library \"%1\" cannot be read").arg(m_libraryFile));
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

// Returns false so that a bool method can end with `return fail(...)`. Methods with another result
// type call it and then return their own empty value.
bool PlayerLibrary::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool PlayerLibrary::failSql(const QString& what)
{
    // Must run before the next SQLite call on this connection, because sqlite3_errmsg describes
    // the latest one. The handle is null only when open() could not get one at all.
    return fail(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory")));
}

std::optional<QString> PlayerLibrary::setting(const QString& key)
{
    return firstText(m_db, "SELECT value FROM setting WHERE key = ?", key);
}

bool PlayerLibrary::setSetting(const QString& key, const QString& value)
{
    // The key is the primary key, so REPLACE leaves one row per setting, with the newest value.
    const Statement statement = prepare(m_db, "INSERT OR REPLACE INTO setting (key, value) VALUES (?, ?)");
    if (!statement)
        return failSql(QStringLiteral("The player library's settings cannot be written"));
    bindText(statement.get(), 1, key);
    bindText(statement.get(), 2, value);
    return sqlite3_step(statement.get()) == SQLITE_DONE ||
           failSql(QStringLiteral("The player library's settings cannot be written"));
}

// A stored empty string counts as not set, so both cases fall back to the XDG folder. The folder
// is created again on each call if it has been removed since.
QString PlayerLibrary::musicFolder()
{
    const QString folder = setting(QStringLiteral("musicFolder")).value_or(QString());
    const QString chosen = folder.isEmpty() ? PlayerLibraryPlaces::xdgMusicFolder() : folder;
    if (!QDir().mkpath(chosen)) {
        fail(QStringLiteral("The music folder \"%1\" cannot be made.").arg(chosen));
        return {};
    }
    return QDir(chosen).absolutePath();
}

// An empty `folder` brings back the XDG default, as musicFolder() treats it like a missing
// setting.
void PlayerLibrary::setMusicFolder(const QString& folder)
{
    setSetting(QStringLiteral("musicFolder"), folder);
}

bool PlayerLibrary::copiesIntoMusicFolder()
{
    // Only the exact text "0" turns copying off; a missing row or another value means that files
    // are copied.
    return setting(QStringLiteral("copiesIntoMusicFolder")).value_or(QStringLiteral("1")) != QLatin1String("0");
}

void PlayerLibrary::setCopiesIntoMusicFolder(bool copies)
{
    setSetting(QStringLiteral("copiesIntoMusicFolder"), copies ? QStringLiteral("1") : QStringLiteral("0"));
}

// With copying on, "/tmp/a.mp3" gives "Unknown Artist/Unknown Album/a.mp3" below the music folder.
// Otherwise it is the absolute path of the file itself. An empty result means that the music
// folder cannot be made.
QString PlayerLibrary::placeFor(const QString& file)
{
    if (!copiesIntoMusicFolder())
        return QFileInfo(file).absoluteFilePath();
    const QString folder = musicFolder();
    if (folder.isEmpty())
        return {};
    return QStringLiteral("%1/Unknown Artist/Unknown Album/%2")
        .arg(folder, ExportFileNames::safeFileName(QFileInfo(file).fileName()));
}

// Compares the path as stored text, so callers pass an absolute path built the same way as the one
// that was inserted.
std::optional<QString> PlayerLibrary::idAtLocation(const QString& location)
{
    return firstText(m_db, "SELECT persistent_id FROM track WHERE location = ?", location);
}

std::optional<QString> PlayerLibrary::addTrack(const QString& file, const QVariantMap& properties)
{
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) {
        fail(QStringLiteral("The file \"%1\" cannot be read.").arg(file));
        return std::nullopt;
    }
    if (copiesIntoMusicFolder())
        return copyIntoMusicFolder(info.absoluteFilePath(), properties);
    // Looked up first because the location column is unique and a second insert would fail. For a
    // known file the old ID is returned and the given properties are not used.
    const QString location = info.absoluteFilePath();
    if (const auto id = idAtLocation(location))
        return id;
    return insertTrack(location, properties);
}

std::optional<QString> PlayerLibrary::copyIntoMusicFolder(const QString& file, const QVariantMap& properties)
{
    // Each copy first clears what earlier, interrupted copies left behind, so no separate cleanup
    // run is needed.
    sweepPartialFiles();
    const QString music = musicFolder();
    if (music.isEmpty())
        return std::nullopt;
    // The folder and both names go into one arg() call. Chained calls would treat a "%1" inside an
    // artist's name as a place to fill.
    const QString folder =
        QStringLiteral("%1/%2/%3")
            .arg(music, entryName(properties.value(QStringLiteral("artist")), QStringLiteral("Unknown Artist")),
                 entryName(properties.value(QStringLiteral("album")), QStringLiteral("Unknown Album")));
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("The folder \"%1\" cannot be made.").arg(folder));
        return std::nullopt;
    }
    const QFileInfo source(file);
    // Only the part after the last dot is the suffix. "song.live.mp3" with the title "Intro"
    // becomes "Intro.mp3"; without a title it stays "song.live.mp3". A file with no suffix gets no
    // trailing dot.
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    const QString title = properties.value(QStringLiteral("title")).toString().trimmed();
    const QString name = ExportFileNames::safeFileName((title.isEmpty() ? source.completeBaseName() : title) + suffix);
    // The first free name, unless a name on the way already holds this very file.
    ExportFileNames names;
    for (;;) {
        // `names` lives outside the loop because each round needs a name that has not been tried
        // yet.
        const QString candidate = folder + QLatin1Char('/') + names.uniqueName(name);
        if (!QFileInfo::exists(candidate)) {
            QString error;
            // Another writer may create the candidate between the check above and the rename. The
            // copy then fails without replacing it, and the candidate's existence tells this case
            // from a real error.
            if (!copyThroughPartial(file, candidate, error)) {
                if (QFileInfo::exists(candidate))
                    continue; // taken meanwhile: the next free name
                fail(QStringLiteral("The file \"%1\" cannot be copied to \"%2\": %3").arg(file, candidate, error));
                return std::nullopt;
            }
            // The row is inserted only once the complete file is in place. If that fails, the new
            // copy is removed again so that no unlisted file stays behind.
            const auto id = insertTrack(candidate, properties);
            if (!id)
                QFile::remove(candidate);
            return id;
        }
        // An equal file is used instead of making a second copy. It may be there without a row,
        // for example when a process was killed after the rename but before the insert; then it is
        // listed now. A file with different content sends the loop on to the next name.
        if (sameContent(file, candidate)) {
            if (const auto id = idAtLocation(candidate))
                return id;
            return insertTrack(candidate, properties);
        }
    }
}

// Both statements can be repeated: recording a known path and deleting an absent one succeed.
// m_error is not set here, so copyThroughPartial fetches the SQLite message itself.
bool PlayerLibrary::recordPartialFile(const QString& path, bool inFlight)
{
    const Statement statement = prepare(m_db, inFlight ? "INSERT OR IGNORE INTO partial_file (path) VALUES (?)"
                                                       : "DELETE FROM partial_file WHERE path = ?");
    if (!statement)
        return false;
    bindText(statement.get(), 1, path);
    return sqlite3_step(statement.get()) == SQLITE_DONE;
}

void PlayerLibrary::sweepPartialFiles()
{
    // The paths are collected first, so the SELECT is finalized before recordPartialFile deletes
    // rows from the same table.
    QStringList recorded;
    if (const Statement statement = prepare(m_db, "SELECT path FROM partial_file")) {
        while (sqlite3_step(statement.get()) == SQLITE_ROW)
            recorded.append(columnText(statement.get(), 0));
    }
    for (const QString& path : recorded) {
        if (removeIfAbandoned(QFile::encodeName(path)))
            recordPartialFile(path, false);
    }
}

bool PlayerLibrary::copyThroughPartial(const QString& from, const QString& to, QString& error)
{
    // Opened before the partial file is created, so an unreadable source leaves nothing to clean
    // up.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString();
        return false;
    }
    // Our own hidden name, locked before it is recorded: a sweep by another
    // library never finds it with a free lock while this copy lives, and
    // finds and removes what a killed relay leaves.
    const QFileInfo target(to);
    // Placed in the target's own folder, since a rename works only within one file system. For
    // "Intro.mp3" and the ID 00000000000000FF the name is
    // ".Intro.mp3.quenbar-partial-00000000000000FF".
    const QString partial = QStringLiteral("%1/.%2.%3%4")
                                .arg(target.path(), ExportFileNames::safeFileName(target.fileName(), kPartialRoomBytes),
                                     kPartialMark, newPersistentId());
    const QByteArray partialName = QFile::encodeName(partial);
    // O_EXCL guarantees that the file is new and belongs to this copy. O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    const int fd = ::open(partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A lock the file system cannot give does not stop the copy: sweeps then leave its file for a day.
    const platform::FileLock::Outcome lock = platform::FileLock::exclusive(fd);
    bool done = lock == platform::FileLock::Outcome::Taken || lock == platform::FileLock::Outcome::Unavailable;
    if (!done)
        error = QString::fromLocal8Bit(std::strerror(errno));
    // Kept apart from `done`, because the record has to be deleted at the end even if a later step
    // fails.
    const bool recorded = done && recordPartialFile(partial, true);
    if (done && !recorded) {
        error = QString::fromUtf8(sqlite3_errmsg(m_db));
        done = false;
    }
    // From here on each step runs only if the earlier ones succeeded, so `error` keeps the message
    // of the first failure.
    done = done && copyInto(source, fd, error);
    // The data is forced to disk before the rename, so that after a crash the final name does not
    // stand for a half-written file.
    if (done && ::fsync(fd) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        done = false;
    }
    if (done && !platform::renameWithoutReplacing(partialName.toStdString(), QFile::encodeName(to).toStdString())) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        done = false;
    }
    // Cleanup keeps an order: the partial file goes while its descriptor is still open, and the
    // record goes last. A process killed in between leaves at worst a record without a file, which
    // the next sweep drops.
    if (!done)
        ::unlink(partialName.constData());
    ::close(fd);
    if (recorded)
        recordPartialFile(partial, false);
    return done;
}

std::optional<QString> PlayerLibrary::insertTrack(const QString& location, const QVariantMap& properties)
{
    QString columns = QStringLiteral("persistent_id, location");
    QString marks = QStringLiteral("?, ?");
    QVariantList values;
    // Walks the fixed list and not the caller's map, so only known names reach the SQL text, while
    // the values are bound. With title and rating given, the columns are "persistent_id, location,
    // title, rating" with four marks.
    for (const QString& name : propertyNames()) {
        if (!properties.contains(name))
            continue;
        columns += QStringLiteral(", ") + name;
        marks += QStringLiteral(", ?");
        values.append(properties.value(name));
    }
    const QByteArray sql = QStringLiteral("INSERT INTO track (%1) VALUES (%2)").arg(columns, marks).toUtf8();
    const Statement statement = prepare(m_db, sql.constData());
    if (!statement) {
        failSql(QStringLiteral("The track cannot be added"));
        return std::nullopt;
    }
    const QString id = newPersistentId();
    bindText(statement.get(), 1, id);
    bindText(statement.get(), 2, location);
    // SQLite counts parameters from 1, and the ID and location take the first two, so values.at(0)
    // belongs to parameter 3.
    for (int i = 0; i < values.size(); ++i)
        bindValue(statement.get(), i + 3, values.at(i));
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        failSql(QStringLiteral("The track cannot be added"));
        return std::nullopt;
    }
    return id;
}

std::optional<QString> PlayerLibrary::addToPlaylist(const QString& name, const QStringList& titles,
                                                    const QStringList& artists)
{
    // Checked before the transaction starts, so that a missing music folder leaves the playlist
    // tables untouched.
    if (musicFolder().isEmpty())
        return std::nullopt;
    // IMMEDIATE takes the write lock at once. No other connection can then add the same playlist
    // between the lookup and the insert below.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failSql(QStringLiteral("The playlist \"%1\" cannot be written").arg(name));
        return std::nullopt;
    }
    // The message is saved before ROLLBACK runs, because that statement would replace it on the
    // connection.
    const auto rollback = [this, &name] {
        failSql(QStringLiteral("The playlist \"%1\" cannot be written").arg(name));
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::nullopt;
    };
    QString id;
    QString fileName;
    {
        const Statement find = prepare(m_db, "SELECT persistent_id, file_name FROM playlist WHERE name = ?");
        if (!find)
            return rollback();
        bindText(find.get(), 1, name);
        if (sqlite3_step(find.get()) == SQLITE_ROW) {
            id = columnText(find.get(), 0);
            fileName = columnText(find.get(), 1);
        }
    }
    // An empty ID means that no row was found. A known playlist keeps its ID and its file name,
    // and new entries are added behind the old ones.
    if (id.isEmpty()) {
        id = newPersistentId();
        fileName = playlistFileName(name);
        const Statement insert = prepare(m_db,
                                         "INSERT INTO playlist (persistent_id, name, file_name) VALUES (?, ?, ?)");
        if (!insert)
            return rollback();
        bindText(insert.get(), 1, id);
        bindText(insert.get(), 2, name);
        bindText(insert.get(), 3, fileName);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            return rollback();
    }
    // A missing title or artist in the table is compared as an empty string. One pair may match
    // several tracks, and then all are appended in the order they were added; a pair that matches
    // none adds nothing and is no error.
    const Statement append = prepare(
        m_db, "INSERT INTO playlist_item (playlist_id, track_id) SELECT ?, persistent_id "
              "FROM track WHERE IFNULL(title, '') = ? AND IFNULL(artist, '') = ? ORDER BY rowid");
    if (!append)
        return rollback();
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // A statement that has run must be reset before it takes new parameters.
        sqlite3_reset(append.get());
        bindText(append.get(), 1, id);
        bindText(append.get(), 2, titles.at(i));
        // value() gives an empty string past the end of the list, where at() would read out of
        // range if there are fewer artists than titles.
        bindText(append.get(), 3, artists.value(i));
        if (sqlite3_step(append.get()) != SQLITE_DONE)
            return rollback();
    }
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return rollback();
    // Runs after COMMIT, so the write lock is not held while the file is written. If writing
    // fails, the rows stay, and the next call for this playlist writes them out with the rest.
    if (!writePlaylistFile(id, fileName))
        return std::nullopt;
    return id;
}

// addToPlaylist calls this inside its transaction, so a name found free in the table stays free
// until the row is inserted.
QString PlayerLibrary::playlistFileName(const QString& name)
{
    const QString music = musicFolder();
    const Statement taken = prepare(m_db, "SELECT 1 FROM playlist WHERE file_name = ?");
    ExportFileNames names;
    for (;;) {
        // " Road " gives "Road.m3u8" as the first candidate, and a blank name gives
        // "Playlist.m3u8".
        const QString candidate = names.uniqueName(
            (name.trimmed().isEmpty() ? QStringLiteral("Playlist") : name.trimmed()) + QStringLiteral(".m3u8"));
        sqlite3_reset(taken.get());
        bindText(taken.get(), 1, candidate);
        // Another playlist's file, or a file of the user's, is never replaced.
        if ((!taken || sqlite3_step(taken.get()) != SQLITE_ROW) &&
            !QFileInfo::exists(music + QLatin1Char('/') + candidate))
            return candidate;
    }
}

bool PlayerLibrary::writePlaylistFile(const QString& playlistId, const QString& fileName)
{
    const QString music = musicFolder();
    if (music.isEmpty())
        return false;
    // The entry order comes from playlist_item, not from the track table. An unknown duration
    // becomes -1, the usual mark for it in an #EXTINF line, whereas the listing methods give 0.
    const Statement statement = prepare(
        m_db, "SELECT t.persistent_id, IFNULL(t.title, ''), IFNULL(t.artist, ''), IFNULL(t.album, ''), "
              "IFNULL(t.duration, -1), t.location FROM playlist_item i JOIN track t ON t.persistent_id = i.track_id "
              "WHERE i.playlist_id = ? ORDER BY i.rowid");
    if (!statement)
        return failSql(QStringLiteral("The playlist cannot be read"));
    bindText(statement.get(), 1, playlistId);
    const QDir folder(music);
    QString text = QStringLiteral("#EXTM3U\n");
    // A track of 215 seconds gives "#EXTINF:215,Artist - Title" and below it the path. A line
    // break in either text would split the entry in two, hence oneLine().
    for (const PlayerLibraryTrack& track : readTracks(statement.get())) {
        text += QStringLiteral("#EXTINF:%1,%2 - %3\n%4\n")
                    .arg(QString::number(track.duration), ExportFileNames::oneLine(track.artist),
                         ExportFileNames::oneLine(track.title), playlistEntry(folder, track.location));
    }
    const QByteArray bytes = text.toUtf8();
    std::string error;
    if (!platform::writeFileAtomically(folder.filePath(fileName).toStdString(), bytes.constData(),
                                       static_cast<std::size_t>(bytes.size()), &error))
        return fail(QStringLiteral("The playlist file \"%1\" cannot be written: %2")
                        .arg(folder.filePath(fileName), QString::fromStdString(error)));
    return true;
}

std::vector<PlayerLibraryTrack> PlayerLibrary::tracks()
{
    const Statement statement = prepare(
        m_db, "SELECT persistent_id, IFNULL(title, ''), IFNULL(artist, ''), IFNULL(album, ''), "
              "IFNULL(duration, 0), location FROM track ORDER BY rowid");
    // An empty list can mean an empty library or a query that could not be prepared; m_error is
    // not set for the latter.
    return statement ? readTracks(statement.get()) : std::vector<PlayerLibraryTrack>{};
}

std::vector<PlayerLibraryTrack> PlayerLibrary::playlistTracks(const QString& name)
{
    // A track that was added to the playlist twice comes back twice, once for each item row.
    const Statement statement = prepare(
        m_db,
        "SELECT t.persistent_id, IFNULL(t.title, ''), IFNULL(t.artist, ''), IFNULL(t.album, ''), "
        "IFNULL(t.duration, 0), t.location FROM playlist p JOIN playlist_item i ON i.playlist_id = p.persistent_id "
        "JOIN track t ON t.persistent_id = i.track_id WHERE p.name = ? ORDER BY i.rowid");
    if (!statement)
        return {};
    bindText(statement.get(), 1, name);
    return readTracks(statement.get());
}

QString PlayerLibrary::playlistFile(const QString& name)
{
    // The table holds only the bare file name, so the path follows the current music folder
    // setting. That folder is not asked for, and so not created, when the playlist does not exist.
    const auto fileName = firstText(m_db, "SELECT file_name FROM playlist WHERE name = ?", name);
    const QString music = fileName ? musicFolder() : QString();
    return music.isEmpty() ? QString() : music + QLatin1Char('/') + *fileName;
}
