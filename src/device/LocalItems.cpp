#include "LocalItems.h"

#include "BackupToolHost.h"
#include "iOSDeviceTypes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string cannotOpenFolder(const std::string& path)
{
    return "Can't open source directory (" + path + ").";
}

std::string cannotGetInfo(const std::string& path)
{
    return "Can't get path (" + path + ") info.";
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

void LocalItems::fail(int code, const std::string& message)
{
    m_host.setLatestErrorCode(code);
    m_host.setLatestErrorMessage(message);
}

std::string LocalItems::lastPathComponent(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    const std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t start = slash == std::string::npos || end == 0 ? 0 : slash + 1;
    return path.substr(start, end - start);
}

bool LocalItems::copyLocalItem(const std::string& source, const std::string& destinationFolder)
{
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        fail(iOSDeviceErrorLocalPathInfo, cannotGetInfo(source));
        return false;
    }
    if (S_ISREG(info.st_mode))
        return m_host.copyLocalFile(source, destinationFolder + "/" + lastPathComponent(source));
    return copyFolderFlattened(source, destinationFolder);
}

bool LocalItems::copyFolderFlattened(const std::string& folder, const std::string& destinationFolder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        fail(iOSDeviceErrorFileCopy, cannotOpenFolder(folder));
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            fail(iOSDeviceErrorLocalPathInfo, cannotGetInfo(path));
            ok = false;
        } else if (S_ISDIR(info.st_mode)) {
            ok = copyFolderFlattened(path, destinationFolder);
        } else if (S_ISREG(info.st_mode)) {
            ok = m_host.copyLocalFile(path, destinationFolder + "/" + entry->d_name);
        }
        if (!ok)
            break;
    }
    ::closedir(dir);
    return ok;
}

bool LocalItems::removeLocalItem(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.c_str()) == 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(iOSDeviceErrorLocalFolder, cannotOpenFolder(path));
        return false;
    }
    return removeFolderContents(fd, path) && ::rmdir(path.c_str()) == 0;
}

// Takes over `folder`. Works relative to the open folder, so that nothing
// swapped in for a subfolder by a symbolic link is ever entered.
bool LocalItems::removeFolderContents(int folder, const std::string& path)
{
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        fail(iOSDeviceErrorLocalFolder, cannotOpenFolder(path));
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            ok = ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0 && ok;
            continue;
        }
        const std::string childPath = path + "/" + entry->d_name;
        const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            fail(iOSDeviceErrorLocalFolder, cannotOpenFolder(childPath));
            ok = false;
            continue;
        }
        ok = removeFolderContents(child, childPath) && ::unlinkat(::dirfd(dir), entry->d_name, AT_REMOVEDIR) == 0 && ok;
    }
    ::closedir(dir);
    return ok;
}

std::int64_t LocalItems::getLocalModificationTime(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        fail(iOSDeviceErrorLocalPathInfo, cannotGetInfo(path));
        return 0;
    }
    return static_cast<std::int64_t>(info.st_mtime);
}
