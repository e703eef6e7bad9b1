#include "iPodDatabaseRecords.h"

#include <cstdint>
#include <limits>

namespace {

constexpr std::string_view kMagic = "QBIPODR1";

class Writer {
public:
    void number(std::int64_t value)
    {
        const auto bits = static_cast<std::uint64_t>(value);
        for (int shift = 0; shift < 64; shift += 8)
            m_bytes.push_back(static_cast<char>((bits >> shift) & 0xff));
    }
    void text(const std::string& value)
    {
        number(static_cast<std::int64_t>(value.size()));
        m_bytes += value;
    }
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    bool number(std::int64_t& value)
    {
        if (m_bytes.size() < 8)
            return false;
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | static_cast<unsigned char>(m_bytes[static_cast<std::size_t>(i)]);
        m_bytes.remove_prefix(8);
        value = static_cast<std::int64_t>(bits);
        return true;
    }
    bool number(std::int32_t& value)
    {
        std::int64_t wide = 0;
        if (!number(wide) || wide < std::numeric_limits<std::int32_t>::min() ||
            wide > std::numeric_limits<std::int32_t>::max())
            return false;
        value = static_cast<std::int32_t>(wide);
        return true;
    }
    // A count of items of at least `itemSize` bytes each that can still follow.
    bool count(std::size_t& value, std::size_t itemSize)
    {
        std::int64_t wide = 0;
        if (!number(wide) || wide < 0 || static_cast<std::uint64_t>(wide) > m_bytes.size() / itemSize)
            return false;
        value = static_cast<std::size_t>(wide);
        return true;
    }
    bool text(std::string& value)
    {
        std::size_t size = 0;
        if (!count(size, 1))
            return false;
        value.assign(m_bytes.substr(0, size));
        m_bytes.remove_prefix(size);
        return true;
    }
    bool magic()
    {
        if (m_bytes.substr(0, kMagic.size()) != kMagic)
            return false;
        m_bytes.remove_prefix(kMagic.size());
        return true;
    }
    bool atEnd() const { return m_bytes.empty(); }

private:
    std::string_view m_bytes;
};

// Every field of a track but its reading position, in one order for both directions.
template <class Io, class Track>
bool trackFields(Io& io, Track& t)
{
    return io.number(t.id) && io.number(t.trackNumber) && io.number(t.trackCount) && io.number(t.discNumber) &&
           io.number(t.discCount) && io.number(t.rating) && io.number(t.playCount) && io.number(t.skipCount) &&
           io.number(t.bpm) && io.number(t.mediaKind) && io.number(t.durationMs) && io.number(t.fileSize) &&
           io.number(t.startTimeMs) && io.number(t.stopTimeMs) && io.number(t.dateAdded) &&
           io.number(t.dateLastPlayed) && io.number(t.dateSkipped) && io.text(t.title) && io.text(t.artist) &&
           io.text(t.album) && io.text(t.genre) && io.text(t.comment) && io.text(t.fileType) && io.text(t.location) &&
           io.text(t.composer);
}
constexpr std::size_t kSmallestTrack = 17 * 8 + 8 * 8;

// The writer's side of the same calls: always succeeds.
class WritingIo {
public:
    explicit WritingIo(Writer& writer) : m_writer(writer) {}
    template <class N>
    bool number(const N& value)
    {
        m_writer.number(value);
        return true;
    }
    bool text(const std::string& value)
    {
        m_writer.text(value);
        return true;
    }

private:
    Writer& m_writer;
};

} // namespace

std::string iPodDatabaseRecords::encode(const std::vector<iPodTrack>& tracks,
                                        const std::vector<iPodPlaylist>& playlists)
{
    Writer writer;
    writer.bytes() += kMagic;
    WritingIo io(writer);
    writer.number(static_cast<std::int64_t>(tracks.size()));
    for (const iPodTrack& track : tracks)
        trackFields(io, track);
    writer.number(static_cast<std::int64_t>(playlists.size()));
    for (const iPodPlaylist& playlist : playlists) {
        writer.number(playlist.id);
        writer.text(playlist.name);
        writer.number(playlist.isSmart);
        writer.number(static_cast<std::int64_t>(playlist.trackIds.size()));
        for (const std::int64_t id : playlist.trackIds)
            writer.number(id);
    }
    return std::move(writer.bytes());
}

bool iPodDatabaseRecords::decode(std::string_view bytes, std::vector<iPodTrack>& tracks,
                                 std::vector<iPodPlaylist>& playlists)
{
    tracks.clear();
    playlists.clear();
    Reader reader(bytes);
    std::size_t trackCount = 0;
    bool ok = reader.magic() && reader.count(trackCount, kSmallestTrack);
    if (ok)
        tracks.resize(trackCount);
    for (std::size_t i = 0; ok && i < trackCount; ++i)
        ok = trackFields(reader, tracks[i]);
    std::size_t playlistCount = 0;
    ok = ok && reader.count(playlistCount, 4 * 8);
    if (ok)
        playlists.resize(playlistCount);
    for (std::size_t i = 0; ok && i < playlistCount; ++i) {
        iPodPlaylist& playlist = playlists[i];
        std::size_t members = 0;
        ok = reader.number(playlist.id) && reader.text(playlist.name) && reader.number(playlist.isSmart) &&
             reader.count(members, 8);
        if (ok)
            playlist.trackIds.resize(members);
        for (std::size_t m = 0; ok && m < members; ++m)
            ok = reader.number(playlist.trackIds[m]);
    }
    if (ok && reader.atEnd())
        return true;
    tracks.clear();
    playlists.clear();
    return false;
}
