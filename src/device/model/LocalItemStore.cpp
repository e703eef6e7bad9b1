#include "LocalItemStore.h"

#include "device/LocalWriteProblem.h"
#include "device/PathFunctions.h"
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

bool LocalItemStore::exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool LocalItemStore::isFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

bool LocalItemStore::rename(const std::string& from, const std::string& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        m_error = "Error renaming (" + from + ") to (" + to + "): " + error.message() + ".";
    return !error;
}

bool LocalItemStore::putBack(const std::string& aside, const std::string& destination)
{
    if (platform::renameWithoutReplacing(aside, destination))
        return true;
    const int code = errno;
    m_error += "\n\n" + (code == EEXIST
                             ? "Another item took the place of (" + destination +
                                   ") meanwhile and was kept; the one it was to replace is kept at (" + aside + ")."
                             : "The item it was to replace is kept at (" + aside + "): " + std::strerror(code) + ".");
    return false;
}

bool LocalItemStore::remove(const std::string& path)
{
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        m_error = "Error removing (" + path + "): " + error.message() + ".";
    return !error;
}

bool LocalItemStore::settle(const std::string& path)
{
    // Not blocking, not through a link: only a file or a folder the copy made is flushed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    bool settled = fd >= 0 && ::fstat(fd, &st) == 0;
    if (settled && S_ISREG(st.st_mode))
        settled = ::fsync(fd) == 0;
    else if (settled && S_ISDIR(st.st_mode))
        settled = ::syncfs(fd) == 0;
    const int code = errno;
    if (fd >= 0)
        ::close(fd);
    if (!settled)
        m_error = "Error saving (" + path + ") to the disk: " + std::strerror(code) + ".";
    return settled;
}

StagingFolder* LocalItemStore::stagingFolderBeside(const std::string& destination)
{
    const std::string folder = parentFolder(destination);
    if (m_sweptFolders.insert(folder).second)
        StagingFolder::removeAbandoned(folder);
    int error = 0;
    std::unique_ptr<StagingFolder> made = StagingFolder::make(folder, error);
    if (!made) {
        const std::optional<std::string> problem = localWriteProblem(error, folder);
        m_error = "Error opening destination file (" + destination + ").\n\n" +
                  (problem ? *problem : std::string(std::strerror(error)) + ".");
        return nullptr;
    }
    m_staging.push_back(std::move(made));
    return m_staging.back().get();
}

std::string LocalItemStore::stagingPath(const std::string& destination)
{
    const StagingFolder* staging = stagingFolderBeside(destination);
    return staging ? staging->newItemPath(fs::path(destination).filename().string()) : std::string();
}

std::string LocalItemStore::asidePath(const std::string& destination)
{
    const StagingFolder* staging = stagingFolderBeside(destination);
    return staging ? staging->oldItemPath(fs::path(destination).filename().string()) : std::string();
}
