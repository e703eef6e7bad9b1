#include "ClassicDatabaseReader.h"

#include "iPodMediaKind.h"

extern "C" {
#include <gpod/itdb.h>
}

#include <algorithm>

namespace {

std::string text(const gchar* value)
{
    return value ? std::string(value) : std::string();
}

} // namespace

bool ClassicDatabaseReader::read(const std::string& path, std::string& error)
{
    GError* failure = nullptr;
    Itdb_iTunesDB* itdb = itdb_parse_file(path.c_str(), &failure);
    if (!itdb) {
        // The error object is left alone: libgpod may already have freed it,
        // and this process ends right after.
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
