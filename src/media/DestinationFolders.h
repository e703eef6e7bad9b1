#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

// The folders a copy run writes track files into, held open from one file to
// the next: a run that puts many files into a few album folders looks each
// folder up once, and checks, makes and names each file relative to it. A
// file is written as platform::AtomicFileWriter writes (unnamed, or under a
// locked work name of its own where the file system makes no unnamed files)
// and takes its name only once complete, so it appears whole or not at all.
// One thread at a time.
class DestinationFolders {
public:
    enum class Result {
        Copied,
        // The source is not a regular file that can be read.
        SourceMissing,
        Failed,
    };

    DestinationFolders() = default;
    DestinationFolders(const DestinationFolders&) = delete;
    DestinationFolders& operator=(const DestinationFolders&) = delete;
    ~DestinationFolders();

    // Holds the folder at `path` open, unless it is held already and still
    // there; false when no folder stands there (or it cannot be opened).
    bool open(const QString& path);
    // Whether the folder at `path` is held, without looking at the disk.
    bool isOpen(const QString& path) const { return m_open.contains(path); }
    // Lets the folder go, so that the next open looks it up again.
    void close(const QString& path);
    // Whether a file (or anything else) is found under `name` in the held folder.
    bool contains(const QString& folder, const QString& name) const;
    // Copies the local file `source` into the held folder as the file `name`.
    // With `replace` a file standing there is replaced, by a copy flushed to
    // disk first; without, a file standing there (one that appeared since the
    // name was found free) is kept and the copy fails. A new file gets the
    // source's permissions less the umask, as cp gives them.
    Result copyFile(const QString& source, const QString& folder, const QString& name, bool replace) const;

    // Copies what is left of the open file `from` to `to`: the kernel moves the
    // bytes where it can (as cp does), between other file systems a read and
    // write loop does. `size` is what `from` said its size was.
    static bool copyContents(int from, int to, std::uint64_t size);

private:
    void closeAll();

    QHash<QString, int> m_open;
};
