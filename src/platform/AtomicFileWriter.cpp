#include "AtomicFileWriter.h"

#include "AtomicFile.h"
#include "FileLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Fresh random names tried before giving up: only names planted on purpose are ever taken.
constexpr int kNameAttempts = 8;

// A new work name beside `path`.
std::string workPathBeside(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + newWorkFileName();
}

} // namespace

AtomicFileWriter::AtomicFileWriter(std::string path, Existing existing)
    : m_folder(AT_FDCWD), m_path(std::move(path)), m_existing(existing)
{
}

AtomicFileWriter::AtomicFileWriter(int folder, std::string name, Existing existing)
    : m_folder(folder), m_path(std::move(name)), m_existing(existing)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

bool AtomicFileWriter::fail(const std::string& what, int code)
{
    m_error = what + " " + m_path + ": " + std::strerror(code);
    m_errorCode = code;
    return false;
}

bool AtomicFileWriter::open(unsigned mode)
{
    discard();
    m_keptExisting = false;
    // Unnamed, nothing an interruption leaves behind needs clearing away.
    m_fd = openUnnamedFile(m_folder, folderHolding(m_path).c_str(), O_WRONLY | O_CLOEXEC, mode);
    m_unnamed = m_fd >= 0;
    if (m_unnamed)
        FileLock::exclusive(m_fd); // held when it gets a work name to replace a file
    else if (!openNamed(mode))
        return false;
    takeReplacedMode();
    return true;
}

// A file that replaces another has its mode, from the start and as it is when replaced.
void AtomicFileWriter::takeReplacedMode()
{
    struct stat st {};
    if (m_existing == Existing::Replace && ::fstatat(m_folder, m_path.c_str(), &st, 0) == 0)
        ::fchmod(m_fd, st.st_mode & 07777);
}

// A work name no file stands at (a file there, whatever it is, is another's
// and is neither written through nor waited for), locked before it is used.
bool AtomicFileWriter::openNamed(unsigned mode)
{
    int code = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string work = workPathBeside(m_path);
        int fd = -1;
        do
            fd = ::openat(m_folder, work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          mode);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            code = errno;
            if (code == EEXIST)
                continue;
            break;
        }
        if (!holdNewWorkItem(fd, false)) {
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, 0); // written as any file, blocking
        m_fd = fd;
        m_workPath = work;
        return true;
    }
    return fail("cannot create", code);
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
    // File systems that write back on close report their failures there. A
    // duplicate is closed: the file itself stays open, and locked, until it has its name.
    const int probe = ::dup(m_fd);
    if (probe < 0 || ::close(probe) != 0) {
        const int code = errno;
        discard();
        return fail("cannot close", code);
    }
    if (!place()) {
        const int code = errno;
        discard();
        m_keptExisting = code == EEXIST && m_existing == Existing::Keep;
        return fail(m_keptExisting ? "kept the file that appeared at" : "cannot name", code);
    }
    ::close(m_fd);
    m_fd = -1;
    m_unnamed = false;
    return true;
}

// Gives the complete file its name. linkat and the no-replace rename never
// replace; replacing goes through a work name and a rename.
bool AtomicFileWriter::place()
{
    if (m_unnamed && m_existing == Existing::Keep)
        return linkUnnamedFile(m_fd, m_folder, m_path.c_str());
    if (m_unnamed && !nameUnnamed())
        return false;
    takeReplacedMode();
    const bool placed = m_existing == Existing::Keep
                            ? renameWithoutReplacing(m_folder, m_workPath.c_str(), m_folder, m_path.c_str())
                            : ::renameat(m_folder, m_workPath.c_str(), m_folder, m_path.c_str()) == 0;
    if (placed)
        m_workPath.clear();
    return placed;
}

bool AtomicFileWriter::nameUnnamed()
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string work = workPathBeside(m_path);
        if (linkUnnamedFile(m_fd, m_folder, work.c_str())) {
            m_workPath = work;
            m_unnamed = false;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void AtomicFileWriter::discard()
{
    // The name goes while the lock still says that it is taken.
    if (!m_workPath.empty()) {
        ::unlinkat(m_folder, m_workPath.c_str(), 0);
        m_workPath.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_unnamed = false;
}

} // namespace platform
