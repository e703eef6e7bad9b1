/*
 * Maps the two numberings in which databases give a track's kind onto one enum, and that enum onto
 * the text and icon name shown for it. The type bits are tested in a fixed order, and a value with
 * none of the tested bits falls through to the source-kind table. The two name functions take a
 * plain int and answer null for a number they don't list.
 */
#include "iPodMediaKind.h"

iPodMediaKind mediaKindFromSourceKind(std::int64_t sourceKind)
{
    switch (sourceKind) {
    case 0:
    case 1:
    case 0x100000:
    case 0x100001: return iPodMediaKindMusic;
    case 2: return iPodMediaKindMovie;
    case 4:
    case 6: return iPodMediaKindPodcast;
    case 8: return iPodMediaKindAudiobook;
    case 20:
    case 33: return iPodMediaKindMusicVideo;
    case 40:
    case 60:
    case 64: return iPodMediaKindTVShow;
    default: return iPodMediaKindOther;
    }
}

iPodMediaKind mediaKindFromTypeBits(std::uint32_t bits)
{
    // The bits of the classic database: audio 1, movie 2, podcast 4, audiobook
    // 8, music video 32, TV show 64, iTunes U 1<<21; 0 means audio.
    constexpr std::uint32_t audio = 1, movie = 2, podcast = 4, audiobook = 8, musicVideo = 32, tvShow = 64,
                            iTunesU = 1u << 21;
    // The order decides when several bits are set, the more specific kind first: 33 (32 + 1) is a
    // music video and not music, 66 (64 + 2) a TV show and not a movie.
    if (bits & iTunesU)
        return iPodMediaKindiTunesU;
    if (bits & podcast)
        return iPodMediaKindPodcast;
    if (bits & audiobook)
        return iPodMediaKindAudiobook;
    if (bits & musicVideo)
        return iPodMediaKindMusicVideo;
    if (bits & tvShow)
        return iPodMediaKindTVShow;
    if (bits & movie)
        return iPodMediaKindMovie;
    if (bits == 0 || (bits & audio))
        return iPodMediaKindMusic;
    // None of the bits above is set here, so of the table's values just 0x100000 can still match,
    // as music; 16, for instance, becomes Other.
    return mediaKindFromSourceKind(bits);
}

const char* mediaTypeText(int kind)
{
    switch (kind) {
    case iPodMediaKindMusic: return "Music";
    case iPodMediaKindMusicVideo:
    case iPodMediaKindMovie: return "Movies";
    case iPodMediaKindTVShow: return "TV Shows";
    case iPodMediaKindPodcast: return "Podcasts";
    case iPodMediaKindAudiobook: return "Audio Books";
    case iPodMediaKindiTunesU: return "iTunes U";
    default: return nullptr;
    }
}

const char* mediaTypeImageName(int kind)
{
    switch (kind) {
    case iPodMediaKindMusic: return "ipod-music_icon16";
    case iPodMediaKindMusicVideo:
    case iPodMediaKindMovie: return "ipod-movies_icon16";
    case iPodMediaKindTVShow: return "ipod-tv-shows_icon16";
    // A ringtone has an icon here but no text in mediaTypeText, so callers must check each result
    // for null separately.
    case iPodMediaKindRingtone: return "ipod-ringtones_icon16";
    case iPodMediaKindPodcast: return "ipod-podcasts_icon16";
    case iPodMediaKindAudiobook: return "books_icon16";
    case iPodMediaKindiTunesU: return "ipod-itunes-u_icon16";
    default: return nullptr;
    }
}
