#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Writes a file under a temporary name in its destination folder and puts it in
// place only when commit() succeeds, so an existing file is replaced by a
// complete new one or not at all. Dropped without a commit, it removes the
// partial file.
class AtomicFileWriter {
public:
    // `workPath`: a name the caller can recognise and clear away after a crash
    // (in the destination's folder). With one, the file is written with no name
    // at all where the file system allows it, and given its own when complete;
    // the work name serves only where it cannot, and to replace an existing
    // file. A unique temporary name when empty.
    explicit AtomicFileWriter(std::string path, std::string workPath = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the file to write; new files get `mode` (less the umask where
    // written without a name), a replaced file keeps its own.
    bool open(unsigned mode = 0644);
    bool write(const void* data, std::size_t size);
    // Closes (optionally flushing to disk first) and renames over the destination.
    bool commit(bool syncToDisk);
    // Removes the temporary file now.
    void discard();

    const std::string& path() const { return m_path; }
    // Why the last call failed.
    const std::string& error() const { return m_error; }

private:
    bool fail(const std::string& what, int code);
    bool openUnnamed(unsigned mode);
    bool nameUnnamed(bool& placed);
    std::string m_path;
    const std::string m_workPath;
    // The file being written while it is open.
    std::string m_tempPath;
    int m_fd = -1;
    // The open file has no name yet.
    bool m_unnamed = false;
    std::string m_error;
};

} // namespace platform
