#include "StagingFolder.h"

#include "device/PathFunctions.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr char kEnding[] = "-staging";
constexpr char kNew[] = "new";
constexpr char kOld[] = "old";
// Fresh random names tried before giving up: only names planted on purpose are ever taken.
constexpr int kNameAttempts = 8;

bool sameItem(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Puts the item `name` set aside in `old` back in `folder`, never over an
// item that took its place meanwhile. False when it stays set aside.
bool putBack(const std::string& old, const std::string& name, const std::string& folder)
{
    return platform::renameWithoutReplacing(childPath(old, name), childPath(folder, name));
}

// Removes the staging folder `path` of `folder`, held by its caller, once
// every item set aside in it is back in its place; one that cannot be put
// back (its place taken, by what replaced it or by anything else) keeps it,
// and with it the item.
void clear(const std::string& path, const std::string& folder)
{
    const std::string old = childPath(path, kOld);
    std::error_code error;
    // Items are put back only from the folder made for them, never through a link.
    const std::filesystem::file_type kind = std::filesystem::symlink_status(old, error).type();
    bool empty = kind == std::filesystem::file_type::not_found;
    if (kind == std::filesystem::file_type::directory) {
        std::vector<std::string> setAside;
        for (const auto& entry : std::filesystem::directory_iterator(old, error))
            setAside.push_back(entry.path().filename().string());
        empty = !error;
        for (const std::string& item : setAside)
            empty = empty && putBack(old, item, folder);
    }
    if (empty)
        std::filesystem::remove_all(path, error);
}

// Clears the staging folder `name` of `folder` when it is one whose copy is gone.
void clearIfAbandoned(const std::string& folder, const std::string& name)
{
    const std::string path = childPath(folder, name);
    struct stat named {};
    // Only a folder is opened: a link, a FIFO or a file under such a name stays.
    if (::lstat(path.c_str(), &named) != 0 || !S_ISDIR(named.st_mode))
        return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {};
    // The name must still be that folder once taken, or another folder would go.
    if (::fstat(fd, &opened) == 0 && sameItem(opened, named) && platform::FileLock::takeAbandonedFolder(fd) &&
        ::lstat(path.c_str(), &named) == 0 && sameItem(opened, named))
        clear(path, folder);
    ::close(fd);
}

} // namespace

std::unique_ptr<StagingFolder> StagingFolder::make(const std::string& folder, int& error)
{
    error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string path = childPath(folder, platform::newWorkName(kEnding));
        if (::mkdir(path.c_str(), 0700) != 0) {
            error = errno;
            if (error == EEXIST)
                continue;
            return nullptr;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) { // a sweep took it first
            error = errno;
            continue;
        }
        const int lockFile = platform::FileLock::holdWorkFolder(fd);
        if (lockFile < 0) {
            error = errno;
            ::close(fd);
            // A sweep took it first; anything else (a full disk) ends the attempts.
            if (error == EWOULDBLOCK)
                continue;
            ::rmdir(path.c_str());
            return nullptr;
        }
        std::unique_ptr<StagingFolder> made(new StagingFolder(folder, path, fd, lockFile));
        if (::mkdirat(fd, kNew, 0700) != 0 || ::mkdirat(fd, kOld, 0700) != 0) {
            error = errno;
            return nullptr;
        }
        return made;
    }
    return nullptr;
}

StagingFolder::~StagingFolder()
{
    // It goes while its own lock still says that it is held (its lock file
    // is let go first, platform::FileLock). An item set aside
    // that could not be put back when its replacement failed is put back now,
    // or kept here, never removed with the folder.
    ::close(m_lockFile);
    clear(m_path, m_folder);
    ::close(m_fd);
}

std::string StagingFolder::newItemPath(const std::string& name) const
{
    return m_path + "/" + kNew + "/" + name;
}

std::string StagingFolder::oldItemPath(const std::string& name) const
{
    return m_path + "/" + kOld + "/" + name;
}

void StagingFolder::removeAbandoned(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing))
            if (platform::isWorkName(entry->d_name, kEnding))
                names.push_back(entry->d_name);
        ::closedir(listing);
    }
    for (const std::string& name : names)
        clearIfAbandoned(folder, name);
}
