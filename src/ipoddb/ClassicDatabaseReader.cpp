#include "ClassicDatabaseReader.h"

#include "iPodMediaKind.h"

extern "C" {
#include <gpod/itdb.h>
}

#include <algorithm>
#include <string_view>

namespace {

std::string text(const gchar* value)
{
    return value ? std::string(value) : std::string();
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

bool ClassicDatabaseReader::read(const std::string& path, std::string& error)
{
    FreedErrors freed;
    const guint watch = g_log_set_handler("GLib", G_LOG_LEVEL_WARNING, noteFreedError, &freed);
    GError* failure = nullptr;
    Itdb_iTunesDB* itdb = itdb_parse_file(path.c_str(), &failure);
    g_log_remove_handler("GLib", watch);
    if (!itdb) {
        // Once GLib has freed an error on the way, the one returned may be it:
        // it is not touched. Nothing is freed either: this process ends right after.
        if (freed.any)
            error = freed.lastMessage;
        else
            error = failure && failure->message ? failure->message : "";
        return false;
    }

    int position = 0;
    for (GList* entry = itdb->playlists; entry; entry = entry->next, ++position) {
        auto* pl = static_cast<Itdb_Playlist*>(entry->data);
        // The first is the master playlist, which lists every track.
        if (position == 0 || !pl || pl->podcastflag == 1 || !pl->name)
            continue;
        iPodPlaylist playlist;
        playlist.id = static_cast<std::int64_t>(pl->id);
        playlist.name = pl->name;
        playlist.isSmart = pl->is_spl ? 1 : 0;
        for (GList* member = pl->members; member; member = member->next)
            if (const auto* track = static_cast<Itdb_Track*>(member->data))
                playlist.trackIds.push_back(track->id);
        m_playlists.push_back(std::move(playlist));
    }

    for (GList* entry = itdb->tracks; entry; entry = entry->next) {
        const auto* t = static_cast<Itdb_Track*>(entry->data);
        if (!t || !t->title)
            continue;
        iPodTrack track;
        track.id = t->id;
        track.title = t->title;
        track.artist = text(t->artist);
        track.album = text(t->album);
        track.genre = text(t->genre);
        track.comment = text(t->comment);
        track.composer = text(t->composer);
        track.fileType = text(t->filetype);
        track.location = text(t->ipod_path);
        std::replace(track.location.begin(), track.location.end(), ':', '/');
        track.trackNumber = t->track_nr;
        track.trackCount = t->tracks;
        track.discNumber = t->cd_nr;
        track.discCount = t->cds;
        track.durationMs = t->tracklen;
        track.startTimeMs = t->starttime;
        track.stopTimeMs = t->stoptime;
        track.playCount = static_cast<std::int32_t>(t->playcount);
        track.skipCount = static_cast<std::int32_t>(t->skipcount);
        track.rating = static_cast<std::int32_t>(t->rating);
        track.bpm = t->BPM;
        track.fileSize = t->size;
        track.dateAdded = t->time_added;
        track.dateLastPlayed = t->time_played;
        track.dateSkipped = t->last_skipped;
        track.mediaKind = mediaKindFromTypeBits(t->mediatype);
        m_tracks.push_back(std::move(track));
    }
    itdb_free(itdb);
    return true;
}
