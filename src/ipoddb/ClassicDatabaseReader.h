#pragma once

#include <gpod/itdb.h>

#include <functional>
#include <string>
#include <string_view>

// Reads a classic iPod's iTunesDB through libgpod and writes its tracks and
// playlists as records. libgpod trusts the file it reads: run this only in a
// process that may die of it (quenbar-ipoddb).
class ClassicDatabaseReader {
public:
    ClassicDatabaseReader() = default;
    ~ClassicDatabaseReader();
    ClassicDatabaseReader(const ClassicDatabaseReader&) = delete;
    ClassicDatabaseReader& operator=(const ClassicDatabaseReader&) = delete;

    // False with libgpod's reason in `error` when it refuses the file.
    bool read(const std::string& path, std::string& error);

    // The records of what was read (iPodDatabaseRecords), handed to `write`
    // in pieces of about `pieceSize` bytes as they are made; false as soon as
    // `write` fails.
    bool writeRecords(const std::function<bool(std::string_view)>& write, std::size_t pieceSize) const;

private:
    Itdb_iTunesDB* m_itdb = nullptr;
};
