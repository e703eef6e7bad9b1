#include "FileManagerFunctions.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace SRVD {

namespace {

// The Linux inode flag behind each BSD flag; 0 where Linux has none.
unsigned linuxFlagFor(std::uint32_t bsdFlag)
{
    switch (bsdFlag) {
    case 0x1: return FS_NODUMP_FL;
    case 0x4:
    case 0x40000: return FS_APPEND_FL;
    case 0x2:
    case 0x20000: return FS_IMMUTABLE_FL;
    default: return 0;
    }
}

void reportFailure(ErrorInfo** error)
{
    if (error)
        *error = new ErrorInfo(-1, "NSPOSIXErrorDomain");
}

class OpenItem {
public:
    explicit OpenItem(const QString& path) : m_fd(::open(path.toUtf8().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~OpenItem()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenItem(const OpenItem&) = delete;
    OpenItem& operator=(const OpenItem&) = delete;

    bool readFlags(unsigned& flags) const { return m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0; }
    bool writeFlags(unsigned flags) const { return m_fd >= 0 && ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0; }

private:
    int m_fd;
};

std::optional<unsigned> permissionBits(const QString& path)
{
    const QByteArray name = path.toUtf8();
    struct stat status {};
    if (::stat(name.constData(), &status) != 0 || ::lstat(name.constData(), &status) != 0)
        return std::nullopt;
    return status.st_mode & 07777;
}

} // namespace

std::optional<QVariantMap> flagsOfItemAtPath(const QString& path, ErrorInfo** error)
{
    unsigned flags = 0;
    if (!OpenItem(path).readFlags(flags)) {
        reportFailure(error);
        return std::nullopt;
    }
    QVariantMap result;
    for (const FileFlag& flag : kFileFlags) {
        const unsigned linuxFlag = linuxFlagFor(flag.value);
        result.insert(QString::fromLatin1(flag.key), linuxFlag != 0 && (flags & linuxFlag) != 0);
    }
    return result;
}

bool setFlagsOfItemAtPath(const QVariantMap& flags, const QString& path, ErrorInfo** error)
{
    const OpenItem item(path);
    unsigned current = 0;
    if (!item.readFlags(current)) {
        reportFailure(error);
        return false;
    }
    for (const FileFlag& flag : kFileFlags) {
        const auto found = flags.find(QString::fromLatin1(flag.key));
        if (found == flags.end())
            continue;
        if (found->toInt() == 0)
            current &= ~linuxFlagFor(flag.value);
        else
            current |= linuxFlagFor(flag.value);
    }
    if (!item.writeFlags(current)) {
        reportFailure(error);
        return false;
    }
    return true;
}

std::uint64_t numberOfFilesInDirectory(const QString& path)
{
    std::error_code failed;
    const std::filesystem::path folder(path.toStdString());
    if (!std::filesystem::is_directory(folder, failed))
        return 0;
    std::uint64_t count = 0;
    for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
        ++count;
    return count;
}

std::uint64_t octalPermissionsForItemAtPath(const QString& path)
{
    const std::optional<unsigned> bits = permissionBits(path);
    if (!bits)
        return 0;
    const unsigned a = *bits / 64, b = (*bits - 64 * a) / 8, c = *bits - 64 * a - 8 * b;
    return 100 * a + 10 * b + c;
}

QString humanReadablePermissionsForItemAtPath(const QString& path)
{
    const std::optional<unsigned> bits = permissionBits(path);
    if (!bits)
        return {};
    const unsigned a = *bits / 64, b = (*bits - 64 * a) / 8, c = *bits - 64 * a - 8 * b;
    QString text;
    for (unsigned part : {a, b, c}) {
        text += QLatin1Char(part & 4 ? 'r' : '-');
        text += QLatin1Char(part & 2 ? 'w' : '-');
        text += QLatin1Char(part & 1 ? 'x' : '-');
    }
    return text;
}

} // namespace SRVD
