#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Writes a file that takes its name only when commit() succeeds, so that an
// existing file is replaced by a complete new one or not at all. The file has
// no name while it is written where the file system allows (O_TMPFILE);
// elsewhere it has a hidden work name of this writer's own, made only if free
// and locked while the writer holds it, so that no other writer shares it and
// no sweep of what killed writers left (removeAbandonedWorkFiles) takes it.
// Dropped without a commit, it removes what it wrote.
class AtomicFileWriter {
public:
    // What the commit does with a file that stands at the path.
    enum class Existing {
        Replace,
        // Keeps it and fails (keptExisting()): for a name that was free when
        // the copy began, so that a file that appeared there meanwhile (another
        // program's copy of the same name) is never lost.
        Keep,
    };

    explicit AtomicFileWriter(std::string path, Existing existing = Existing::Replace);
    // The file `name` in the folder open as `folder`, which the caller keeps
    // open while the writer lives.
    AtomicFileWriter(int folder, std::string name, Existing existing);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the file to write: a new file gets `mode` less the umask, one
    // that replaces another the mode of the file it replaces.
    bool open(unsigned mode = 0644);
    bool write(const void* data, std::size_t size);
    // The open file, for a caller that fills it another way; -1 when not open.
    int descriptor() const { return m_fd; }
    // Closes (optionally flushing to disk first) and gives the file its name.
    bool commit(bool syncToDisk);
    // Removes the file written so far now.
    void discard();

    const std::string& path() const { return m_path; }
    // Why the last call failed, and its errno.
    const std::string& error() const { return m_error; }
    int errorCode() const { return m_errorCode; }
    // The last commit failed because a file stood at the path (Existing::Keep).
    bool keptExisting() const { return m_keptExisting; }

private:
    bool fail(const std::string& what, int code);
    bool openNamed(unsigned mode);
    bool nameUnnamed();
    bool place();
    void takeReplacedMode();

    // AT_FDCWD, or the caller's folder that `m_path` is relative to.
    const int m_folder;
    const std::string m_path;
    const Existing m_existing;
    int m_fd = -1;
    // The open file has no name yet.
    bool m_unnamed = false;
    // The open file's work name (relative as `m_path`); empty while it has none.
    std::string m_workPath;
    bool m_keptExisting = false;
    std::string m_error;
    int m_errorCode = 0;
};

} // namespace platform
