#pragma once

#include <cstdint>

// The kind of a track, as the libraries number it.
enum iPodMediaKind : int {
    iPodMediaKindMusic = 0,
    iPodMediaKindMusicVideo = 1,
    iPodMediaKindMovie = 2,
    iPodMediaKindTVShow = 3,
    iPodMediaKindRingtone = 4,
    iPodMediaKindVoiceMemo = 5,
    iPodMediaKindPodcast = 6,
    iPodMediaKindAudiobook = 9,
    iPodMediaKindiTunesU = 10,
    iPodMediaKindOther = 11,
};

// The kind of a database's media_kind value: decimal numbers as the SQLite
// libraries store them.
iPodMediaKind mediaKindFromSourceKind(std::int64_t sourceKind);
// The kind of a classic iPod's media-type bits (several may be set: a music
// video is also a video, a music TV show also music).
iPodMediaKind mediaKindFromTypeBits(std::uint32_t bits);
// The user-visible kind ("Music", "Movies", ...); null for kinds without one.
const char* mediaTypeText(int kind);
// The name of the kind's icon; null for kinds without one.
const char* mediaTypeImageName(int kind);
