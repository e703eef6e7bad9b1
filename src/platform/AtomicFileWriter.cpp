#include "AtomicFileWriter.h"

#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

AtomicFileWriter::AtomicFileWriter(std::string path, std::string workPath)
    : m_path(std::move(path)), m_workPath(std::move(workPath))
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

bool AtomicFileWriter::fail(const std::string& what, int code)
{
    m_error = what + " " + m_path + ": " + std::strerror(code);
    return false;
}

bool AtomicFileWriter::open(unsigned mode)
{
    discard();
    if (!m_workPath.empty() && openUnnamed(mode))
        return true;
    if (!m_workPath.empty()) {
        // A leftover of an earlier run under the same name is written over; a link there is not followed.
        do
            m_fd = ::open(m_workPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            return fail("cannot create", errno);
        m_tempPath = m_workPath;
    } else {
        const std::filesystem::path target(m_path);
        const std::filesystem::path folder = target.parent_path();
        // A name at the file system's limit must still leave room for the temporary one's dot and suffix.
        constexpr std::size_t kStemBytes = 200;
        m_tempPath = ((folder.empty() ? std::filesystem::path(".") : folder) /
                      ("." + target.filename().string().substr(0, kStemBytes) + ".XXXXXX"))
                         .string();
        m_fd = ::mkostemp(m_tempPath.data(), O_CLOEXEC);
        if (m_fd < 0) {
            const int code = errno;
            m_tempPath.clear();
            return fail("cannot create", code);
        }
    }
    struct stat st;
    ::fchmod(m_fd, ::stat(m_path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode);
    return true;
}

// Nothing an interruption leaves behind needs clearing away, and a new file
// costs no rename. Where the file system cannot, the work name serves.
bool AtomicFileWriter::openUnnamed(unsigned mode)
{
    const std::size_t slash = m_path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_path.substr(0, slash);
    do
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    while (m_fd < 0 && errno == EINTR);
    m_unnamed = m_fd >= 0;
    return m_unnamed;
}

// Gives the complete file its own name when that is free; linkat never
// replaces, so an existing file is replaced by a rename from the work name.
bool AtomicFileWriter::nameUnnamed(bool& placed)
{
    placed = linkUnnamedFile(m_fd, AT_FDCWD, m_path.c_str());
    if (placed || errno != EEXIST)
        return placed;
    struct stat st;
    if (::stat(m_path.c_str(), &st) == 0)
        ::fchmod(m_fd, st.st_mode & 07777);
    // Whatever holds the work name (a leftover, a planted link) is not ours to keep, nor followed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (linkUnnamedFile(m_fd, AT_FDCWD, m_workPath.c_str())) {
            m_tempPath = m_workPath;
            return true;
        }
        if (errno != EEXIST || ::unlink(m_workPath.c_str()) != 0)
            return false;
    }
    return false;
}

bool AtomicFileWriter::write(const void* data, std::size_t size)
{
    if (m_fd < 0)
        return fail("not open:", EBADF);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write", errno);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::commit(bool syncToDisk)
{
    if (m_fd < 0)
        return fail("not open:", EBADF);
    if (syncToDisk && ::fsync(m_fd) != 0) {
        const int code = errno;
        discard();
        return fail("cannot flush", code);
    }
    bool placed = false;
    if (m_unnamed && !nameUnnamed(placed)) {
        const int code = errno;
        discard();
        return fail("cannot replace", code);
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    m_unnamed = false;
    if (closed != 0) {
        const int code = errno;
        if (placed)
            ::unlink(m_path.c_str());
        discard();
        return fail("cannot close", code);
    }
    if (placed)
        return true;
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        const int code = errno;
        discard();
        return fail("cannot replace", code);
    }
    m_tempPath.clear();
    return true;
}

void AtomicFileWriter::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_unnamed = false;
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

} // namespace platform
