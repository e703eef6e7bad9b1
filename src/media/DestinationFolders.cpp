#include "DestinationFolders.h"

#include "platform/AtomicFileWriter.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kKernelCopyChunk = std::size_t(1) << 30;
constexpr std::size_t kReadChunk = std::size_t(1) << 20;
// Folders held open at once: far below the process's descriptor limit, far
// above the albums a run of tracks in library order moves between.
constexpr qsizetype kMaxOpenFolders = 64;

// Closes the descriptor however the copy ends.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// copy_file_range failed before any byte moved because it cannot copy between these files.
bool kernelCopyUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool writeAll(int to, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(to, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

DestinationFolders::~DestinationFolders()
{
    closeAll();
}

bool DestinationFolders::open(const QString& path)
{
    // A folder removed since (no links left) is looked up, and made, again.
    struct stat info {};
    if (const auto held = m_open.constFind(path); held != m_open.constEnd()) {
        if (::fstat(*held, &info) == 0 && info.st_nlink > 0)
            return true;
        close(path);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (m_open.size() >= kMaxOpenFolders)
        closeAll();
    m_open.insert(path, fd);
    return true;
}

void DestinationFolders::close(const QString& path)
{
    if (const auto held = m_open.constFind(path); held != m_open.constEnd()) {
        ::close(*held);
        m_open.erase(held);
    }
}

void DestinationFolders::closeAll()
{
    for (const int fd : std::as_const(m_open))
        ::close(fd);
    m_open.clear();
}

bool DestinationFolders::contains(const QString& folder, const QString& name) const
{
    struct stat info {};
    const int fd = m_open.value(folder, -1);
    return fd >= 0 && ::fstatat(fd, QFile::encodeName(name).constData(), &info, 0) == 0;
}

DestinationFolders::Result DestinationFolders::copyFile(const QString& source, const QString& folder,
                                                        const QString& name, bool replace) const
{
    const int at = m_open.value(folder, -1);
    if (at < 0)
        return Result::Failed;
    // Not blocking: a FIFO standing where a track should be must not hang the copy.
    const Descriptor in{::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (in.fd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Result::SourceMissing : Result::Failed;
    struct stat info {};
    if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Result::SourceMissing;
    using platform::AtomicFileWriter;
    AtomicFileWriter out(at, QFile::encodeName(name).toStdString(),
                         replace ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep);
    // A failed copy leaves nothing: the writer removes what it wrote.
    if (!out.open(info.st_mode & 0777) ||
        !copyContents(in.fd, out.descriptor(), static_cast<std::uint64_t>(info.st_size)) || !out.commit(replace))
        return Result::Failed;
    return Result::Copied;
}

bool DestinationFolders::copyContents(int from, int to, std::uint64_t size)
{
    for (std::uint64_t moved = 0;;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, kKernelCopyChunk, 0);
        if (copied > 0) {
            moved += static_cast<std::uint64_t>(copied);
            // The size the file had when opened is all of it; asking on only to hear "the end" costs a call per file.
            if (moved == size)
                return true;
            continue;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        // Some file systems answer 0 at once for a file they cannot copy this way.
        if (moved > 0 || (copied == 0 && size == 0))
            return copied == 0;
        if (copied < 0 && !kernelCopyUnsupported(errno))
            return false;
        break;
    }
    std::vector<char> buffer(static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 4096, kReadChunk)));
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got)))
            return false;
    }
}
