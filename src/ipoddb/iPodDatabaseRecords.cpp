/*
 * Turns tracks and playlists into one byte stream and rebuilds them from it as its bytes arrive in
 * pieces of whatever size. The stream is a magic text, a track count, the tracks, a playlist
 * count, then each playlist's header with its member ids right behind it; the append functions
 * have to be called in that order, with counts that match what follows. On the reading side, feed
 * hands bytes to readOne, which moves m_part along that same sequence one item at a time, and
 * m_pending carries an unfinished item over to the next call. Only finish tells whether the stream
 * was complete. A failure is final and empties both result vectors.
 */
#include "iPodDatabaseRecords.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::string_view kMagic = "QBIPODR1";
// The fewest bytes each item takes.
constexpr std::size_t kSmallestTrack = 17 * 8 + 8 * 8;
// Id, name length, smart flag and member count, 32 bytes for a playlist with no name and no
// members.
constexpr std::size_t kSmallestPlaylist = 4 * 8;
constexpr std::size_t kMemberSize = 8;
// Room made at once for the items a count announces; more as they come.
constexpr std::size_t kMostReserved = 1 << 16;

// Lowest byte first whatever the machine's own order, so 258 becomes 02 01 and six zero bytes.
// Narrower numbers are widened with their sign, which makes -1 eight ff bytes.
void appendNumber(std::string& out, std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
    out.append(bytes, sizeof bytes);
}

// The length counts bytes and no terminator is written, so a text may contain zero bytes.
void appendText(std::string& out, const std::string& value)
{
    appendNumber(out, static_cast<std::int64_t>(value.size()));
    out += value;
}

// The writer's side of trackFields: always succeeds.
class Writing {
public:
    explicit Writing(std::string& out) : m_out(out) {}
    template <class N>
    bool number(const N& value)
    {
        appendNumber(m_out, value);
        return true;
    }
    bool text(const std::string& value)
    {
        appendText(m_out, value);
        return true;
    }

private:
    std::string& m_out;
};

// Every field of a track but its reading position, in one order for both directions.
template <class Io, class Track>
bool trackFields(Io& io, Track& t)
{
    // The order here is the stream's layout, and the && chain stops at the first field that fails.
    // A field added or removed also changes kSmallestTrack, which counts 17 numbers and 8 text
    // lengths.
    return io.number(t.id) && io.number(t.trackNumber) && io.number(t.trackCount) && io.number(t.discNumber) &&
           io.number(t.discCount) && io.number(t.rating) && io.number(t.playCount) && io.number(t.skipCount) &&
           io.number(t.bpm) && io.number(t.mediaKind) && io.number(t.durationMs) && io.number(t.fileSize) &&
           io.number(t.startTimeMs) && io.number(t.stopTimeMs) && io.number(t.dateAdded) &&
           io.number(t.dateLastPlayed) && io.number(t.dateSkipped) && io.text(t.title) && io.text(t.artist) &&
           io.text(t.album) && io.text(t.genre) && io.text(t.comment) && io.text(t.fileType) && io.text(t.location) &&
           io.text(t.composer);
}

} // namespace

// Reads fields from the bytes at hand. A field whose bytes have not all come
// yet is short; one that no encoding can hold (a count or length beyond what
// the bytes still allowed can carry, a number out of its range) is invalid.
class iPodDatabaseRecords::Reader {
public:
    // `allowed`: the most bytes that may still come, these included.
    Reader(std::string_view bytes, std::size_t allowed) : m_bytes(bytes), m_allowed(allowed), m_size(bytes.size()) {}

    bool number(std::int64_t& value)
    {
        if (m_bytes.size() < 8)
            return isShort();
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | static_cast<unsigned char>(m_bytes[static_cast<std::size_t>(i)]);
        m_bytes.remove_prefix(8);
        value = static_cast<std::int64_t>(bits);
        return true;
    }
    // Takes eight bytes in the stream like the wide form; a value that would not fit is refused
    // instead of being cut down.
    bool number(std::int32_t& value)
    {
        std::int64_t wide = 0;
        if (!number(wide))
            return false;
        if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max())
            return isInvalid();
        value = static_cast<std::int32_t>(wide);
        return true;
    }
    // A count of items of at least `itemSize` bytes each that can still follow.
    bool count(std::size_t& value, std::size_t itemSize)
    {
        std::int64_t wide = 0;
        if (!number(wide))
            return false;
        // The inner subtraction is what this reader has already consumed. With 1000 bytes allowed
        // and 16 read, 984 / 200 lets at most 4 tracks through, so a count of 5 is invalid at
        // once. Dividing avoids the overflow that multiplying the count could cause, and the sign
        // is tested before the cast.
        if (wide < 0 || static_cast<std::uint64_t>(wide) > (m_allowed - (m_size - m_bytes.size())) / itemSize)
            return isInvalid();
        value = static_cast<std::size_t>(wide);
        return true;
    }
    bool text(std::string& value)
    {
        std::size_t size = 0;
        if (!count(size, 1))
            return false;
        // The length is already consumed at this point, so a short text can only be retried after
        // the caller rewinds to the start of the item.
        if (m_bytes.size() < size)
            return isShort();
        value.assign(m_bytes.substr(0, size));
        m_bytes.remove_prefix(size);
        return true;
    }
    bool magic()
    {
        // Compares as much as has come: "QBI" is merely short, while "QBX" is rejected without
        // waiting for the rest.
        if (m_bytes.substr(0, kMagic.size()) != kMagic.substr(0, m_bytes.size()))
            return isInvalid();
        if (m_bytes.size() < kMagic.size())
            return isShort();
        m_bytes.remove_prefix(kMagic.size());
        return true;
    }

    // Why the last read failed.
    Step failure() const { return m_invalid ? Step::Invalid : Step::Short; }
    std::string_view rest() const { return m_bytes; }
    void rewind(std::string_view to) { m_bytes = to; }

private:
    // Leaves m_invalid unset, which is how failure() tells a short read from an invalid one.
    static bool isShort() { return false; }
    bool isInvalid()
    {
        m_invalid = true;
        return false;
    }

    std::string_view m_bytes;
    std::size_t m_allowed;
    // Size at construction, kept fixed so that the shrinking m_bytes shows how much was read.
    std::size_t m_size;
    bool m_invalid = false;
};

void iPodDatabaseRecords::appendTrackCount(std::string& out, std::size_t count)
{
    out += kMagic;
    appendNumber(out, static_cast<std::int64_t>(count));
}

void iPodDatabaseRecords::appendTrack(std::string& out, const iPodTrack& track)
{
    Writing writing(out);
    trackFields(writing, track);
}

void iPodDatabaseRecords::appendPlaylistCount(std::string& out, std::size_t count)
{
    appendNumber(out, static_cast<std::int64_t>(count));
}

void iPodDatabaseRecords::appendPlaylist(std::string& out, const iPodPlaylist& playlist)
{
    appendNumber(out, playlist.id);
    appendText(out, playlist.name);
    appendNumber(out, playlist.isSmart);
    appendNumber(out, static_cast<std::int64_t>(playlist.trackIds.size()));
    for (const std::int64_t id : playlist.trackIds)
        appendNumber(out, id);
}

// The vectors belong to the caller, are filled in place and must outlive this object.
iPodDatabaseRecords::iPodDatabaseRecords(std::vector<iPodTrack>& tracks, std::vector<iPodPlaylist>& playlists,
                                         std::size_t maxBytes)
    : m_tracks(tracks), m_playlists(playlists), m_maxBytes(maxBytes)
{
    m_tracks.clear();
    m_playlists.clear();
}

bool iPodDatabaseRecords::feed(std::string_view bytes)
{
    // The subtraction cannot wrap, because this same test keeps m_received within m_maxBytes.
    if (m_failed || bytes.size() > m_maxBytes - m_received)
        return fail();
    // Where in all the bytes the first one not yet read lies.
    const std::size_t unreadFrom = m_received - m_pending.size();
    m_received += bytes.size();
    std::string_view unread = bytes;
    // With nothing pending, the caller's bytes are parsed directly and only an unfinished tail
    // gets copied.
    if (!m_pending.empty()) {
        m_pending.append(bytes);
        unread = m_pending;
    }
    // With a limit of 1000, 300 bytes received earlier and 20 of them pending, unreadFrom is 280
    // and 720 bytes are allowed, the pending ones included.
    Reader reader(unread, m_maxBytes - unreadFrom);
    for (;;) {
        const std::string_view itemStart = reader.rest();
        const Step step = readOne(reader);
        if (step == Step::Invalid)
            return fail();
        if (step == Step::Short) {
            // A short item is read again from its first byte next time. That works because readOne
            // changes m_part and the counters only once an item is whole.
            reader.rewind(itemStart);
            break;
        }
    }
    // Kept until the rest of its item comes.
    if (unread.data() == m_pending.data())
        m_pending.erase(0, m_pending.size() - reader.rest().size());
    else
        m_pending.assign(reader.rest());
    return true;
}

bool iPodDatabaseRecords::finish()
{
    // A stream cut between two items leaves nothing pending, so m_part has to be checked as well.
    if (m_failed || m_part != Part::Done || !m_pending.empty())
        return fail();
    return true;
}

bool iPodDatabaseRecords::fail()
{
    m_failed = true;
    m_pending.clear();
    m_tracks.clear();
    m_playlists.clear();
    return false;
}

iPodDatabaseRecords::Step iPodDatabaseRecords::readOne(Reader& reader)
{
    switch (m_part) {
    case Part::TrackCount:
        if (!reader.magic() || !reader.count(m_left, kSmallestTrack))
            return reader.failure();
        m_tracks.reserve(std::min(m_left, kMostReserved));
        m_part = m_left > 0 ? Part::Tracks : Part::PlaylistCount;
        return Step::Read;
    case Part::Tracks:
        // Filled in place at the end of the vector; a partly read track is removed again, since
        // the retry appends a new one.
        if (!trackFields(reader, m_tracks.emplace_back())) {
            m_tracks.pop_back();
            return reader.failure();
        }
        if (--m_left == 0)
            m_part = Part::PlaylistCount;
        return Step::Read;
    case Part::PlaylistCount:
        if (!reader.count(m_playlistsLeft, kSmallestPlaylist))
            return reader.failure();
        m_playlists.reserve(std::min(m_playlistsLeft, kMostReserved));
        m_part = m_playlistsLeft > 0 ? Part::Playlist : Part::Done;
        return Step::Read;
    case Part::Playlist: {
        iPodPlaylist& playlist = m_playlists.emplace_back();
        if (!(reader.number(playlist.id) && reader.text(playlist.name) && reader.number(playlist.isSmart) &&
              reader.count(m_left, kMemberSize))) {
            m_playlists.pop_back();
            return reader.failure();
        }
        playlist.trackIds.reserve(std::min(m_left, kMostReserved));
        --m_playlistsLeft;
        // A playlist without members goes straight on to the next playlist or the end, as Members
        // expects at least one id.
        m_part = m_left > 0 ? Part::Members : m_playlistsLeft > 0 ? Part::Playlist : Part::Done;
        return Step::Read;
    }
    // Each id is an item of its own, so a long playlist never has to be pending as a whole.
    case Part::Members: {
        std::int64_t id = 0;
        if (!reader.number(id))
            return reader.failure();
        m_playlists.back().trackIds.push_back(id);
        if (--m_left == 0)
            m_part = m_playlistsLeft > 0 ? Part::Playlist : Part::Done;
        return Step::Read;
    }
    case Part::Done: break;
    }
    // Nothing may follow the end.
    return reader.rest().empty() ? Step::Short : Step::Invalid;
}
