#include "ClassicDatabaseReader.h"

#include "iPodDatabaseRecords.h"
#include "iPodMediaKind.h"

#include <algorithm>

namespace {

// The first is the master playlist, which lists every track.
bool isUserPlaylist(int position, const Itdb_Playlist* playlist)
{
    return position > 0 && playlist && playlist->podcastflag != 1 && playlist->name;
}

void fill(iPodPlaylist& playlist, const Itdb_Playlist& from)
{
    playlist.id = static_cast<std::int64_t>(from.id);
    playlist.name = from.name;
    playlist.isSmart = from.is_spl ? 1 : 0;
    playlist.trackIds.clear();
    for (GList* member = from.members; member; member = member->next)
        if (const auto* track = static_cast<Itdb_Track*>(member->data))
            playlist.trackIds.push_back(track->id);
}

// Into a record whose texts keep their room from the track before.
void fill(iPodTrack& track, const Itdb_Track& t)
{
    const auto text = [](std::string& into, const gchar* value) { into.assign(value ? value : ""); };
    track.id = t.id;
    track.title = t.title;
    text(track.artist, t.artist);
    text(track.album, t.album);
    text(track.genre, t.genre);
    text(track.comment, t.comment);
    text(track.composer, t.composer);
    text(track.fileType, t.filetype);
    text(track.location, t.ipod_path);
    std::replace(track.location.begin(), track.location.end(), ':', '/');
    track.trackNumber = t.track_nr;
    track.trackCount = t.tracks;
    track.discNumber = t.cd_nr;
    track.discCount = t.cds;
    track.durationMs = t.tracklen;
    track.startTimeMs = t.starttime;
    track.stopTimeMs = t.stoptime;
    track.playCount = static_cast<std::int32_t>(t.playcount);
    track.skipCount = static_cast<std::int32_t>(t.skipcount);
    track.rating = static_cast<std::int32_t>(t.rating);
    track.bpm = t.BPM;
    track.fileSize = t.size;
    track.dateAdded = t.time_added;
    track.dateLastPlayed = t.time_played;
    track.dateSkipped = t.last_skipped;
    track.mediaKind = mediaKindFromTypeBits(t.mediatype);
}

// GLib frees an error handed on to where one is already set, and says so in a
// warning that quotes the freed error's message. libgpod hands a reader's
// error on again when it checks that reader a second time, which frees the
// very error it then returns: its message is taken from the warning, while it
// still exists.
struct FreedErrors {
    bool any = false;
    std::string lastMessage;
};

constexpr std::string_view kOverwritten = "GError set over the top of a previous GError";
constexpr std::string_view kOverwritingMessage = "The overwriting error message was: ";

void noteFreedError(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
{
    const std::string_view warning = message ? message : "";
    if (warning.substr(0, kOverwritten.size()) != kOverwritten) {
        g_log_default_handler(domain, level, message, nullptr);
        return;
    }
    auto* freed = static_cast<FreedErrors*>(data);
    freed->any = true;
    const std::size_t quoted = warning.find(kOverwritingMessage);
    freed->lastMessage = quoted == std::string_view::npos ? warning
                                                          : warning.substr(quoted + kOverwritingMessage.size());
}

} // namespace

ClassicDatabaseReader::~ClassicDatabaseReader()
{
    if (m_itdb)
        itdb_free(m_itdb);
}

bool ClassicDatabaseReader::read(const std::string& path, std::string& error)
{
    FreedErrors freed;
    const guint watch = g_log_set_handler("GLib", G_LOG_LEVEL_WARNING, noteFreedError, &freed);
    GError* failure = nullptr;
    m_itdb = itdb_parse_file(path.c_str(), &failure);
    g_log_remove_handler("GLib", watch);
    if (m_itdb)
        return true;
    // Once GLib has freed an error on the way, the one returned may be it:
    // it is not touched. Nothing is freed either: this process ends right after.
    if (freed.any)
        error = freed.lastMessage;
    else
        error = failure && failure->message ? failure->message : "";
    return false;
}

bool ClassicDatabaseReader::writeRecords(const std::function<bool(std::string_view)>& write,
                                         std::size_t pieceSize) const
{
    std::string piece;
    piece.reserve(pieceSize + 64 * 1024);
    const auto flush = [&] {
        const bool ok = piece.empty() || write(piece);
        piece.clear();
        return ok;
    };

    std::size_t count = 0;
    for (GList* entry = m_itdb->tracks; entry; entry = entry->next)
        if (const auto* t = static_cast<Itdb_Track*>(entry->data); t && t->title)
            ++count;
    iPodDatabaseRecords::appendTrackCount(piece, count);
    iPodTrack track;
    for (GList* entry = m_itdb->tracks; entry; entry = entry->next) {
        const auto* t = static_cast<Itdb_Track*>(entry->data);
        if (!t || !t->title)
            continue;
        fill(track, *t);
        iPodDatabaseRecords::appendTrack(piece, track);
        if (piece.size() >= pieceSize && !flush())
            return false;
    }

    count = 0;
    int position = 0;
    for (GList* entry = m_itdb->playlists; entry; entry = entry->next, ++position)
        if (isUserPlaylist(position, static_cast<Itdb_Playlist*>(entry->data)))
            ++count;
    iPodDatabaseRecords::appendPlaylistCount(piece, count);
    iPodPlaylist playlist;
    position = 0;
    for (GList* entry = m_itdb->playlists; entry; entry = entry->next, ++position) {
        const auto* pl = static_cast<Itdb_Playlist*>(entry->data);
        if (!isUserPlaylist(position, pl))
            continue;
        fill(playlist, *pl);
        iPodDatabaseRecords::appendPlaylist(piece, playlist);
        if (piece.size() >= pieceSize && !flush())
            return false;
    }
    return flush();
}
