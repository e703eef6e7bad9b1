/*
 * Gives a test a folder with one kind of file system behaviour and takes it down again. The
 * constructor makes the folder, then leaves it as it is, has the atomic file writers refuse
 * unnamed files under it, or runs a child process that mounts a FUSE program over it. A failed
 * mount leaves the path empty and the skip reason set, so callers look at path() before using
 * write() or entries(). The destructor undoes the refusal or the mount but deletes no files.
 */
#include "WriteFolder.h"

#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace testsupport {

namespace {

// Runs a program found on PATH with its output discarded; its exit status,
// or -1 with errno when it could not be started.
int runQuietly(std::vector<std::string> arguments)
{
    // posix_spawnp takes mutable char pointers, so argv points into the by-value strings, which
    // must stay unchanged until the child is started.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno; it is copied there for
    // callers that use strerror.
    if (started != 0) {
        errno = started;
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status; 128 makes callers see a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool isMountedOver(const std::string& mount, const std::string& backing)
{
    struct stat above {
    }, below{};
    // A mounted file system has its own device number, while two plain folders on one disk share
    // theirs, so equal numbers mean nothing was mounted. A failed stat also counts as not mounted.
    return ::stat(mount.c_str(), &above) == 0 && ::stat(backing.c_str(), &below) == 0 && above.st_dev != below.st_dev;
}

} // namespace

const char* folderKindName(FolderKind kind)
{
    switch (kind) {
    case FolderKind::ThisDisk: return "ThisDisk";
    case FolderKind::NoUnnamedFiles: return "NoUnnamedFiles";
    case FolderKind::Fuse: return "Fuse";
    case FolderKind::FuseWithoutLinks: return "FuseWithoutLinks";
    }
    return "?";
}

std::vector<FolderKind> allFolderKinds()
{
    return {FolderKind::ThisDisk, FolderKind::NoUnnamedFiles, FolderKind::Fuse, FolderKind::FuseWithoutLinks};
}

WriteFolder::WriteFolder(FolderKind kind, const std::string& under, const std::string& backing) : m_kind(kind)
{
    const std::string folder = under + "/" + folderKindName(kind);
    // With `under` "/tmp/t" and no backing given, the Fuse kind shows /tmp/t/fuse-backing at
    // /tmp/t/Fuse.
    const auto backingOr = [&](const char* own) { return backing.empty() ? under + "/" + own : backing; };
    std::filesystem::create_directories(folder);
    switch (kind) {
    case FolderKind::ThisDisk: m_path = folder; return;
    case FolderKind::NoUnnamedFiles:
        platform::refuseUnnamedFilesUnder(folder);
        m_path = folder;
        return;
    case FolderKind::Fuse: mountFuse({"bindfs", "--no-allow-other"}, backingOr("fuse-backing"), folder); return;
    case FolderKind::FuseWithoutLinks:
        mountFuse({QUENBAR_LINKLESS_FUSE}, backingOr("linkless-backing"), folder);
        return;
    }
}

void WriteFolder::mountFuse(std::vector<std::string> command, const std::string& backing, const std::string& folder)
{
    std::filesystem::create_directories(backing);
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_skipReason = std::string("no FUSE folder: /dev/fuse cannot be used (") + std::strerror(errno) + ")";
        return;
    }
    const std::string program = std::filesystem::path(command.front()).filename();
    command.insert(command.end(), {backing, folder});
    const int status = runQuietly(std::move(command));
    if (status < 0)
        m_skipReason = "no FUSE folder: " + program + " cannot be started (" + std::strerror(errno) +
                       "; scripts/setup.sh installs what it needs)";
    else if (status != 0 || !isMountedOver(folder, backing))
        m_skipReason = "no FUSE folder: " + program + " could not mount one here (exit status " +
                       std::to_string(status) + ")";
    else
        m_path = folder;
}

std::string WriteFolder::write(const std::string& relative, const std::string& contents) const
{
    const std::string path = file(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, before the path is handed out.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    return path;
}

std::set<std::string> WriteFolder::entries() const
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
        names.insert(entry.path().filename().string());
    return names;
}

WriteFolder::~WriteFolder()
{
    if (m_kind == FolderKind::NoUnnamedFiles)
        platform::allowUnnamedFilesUnder(m_path);
    // An empty path means no mount came about, so there is nothing to unmount.
    if ((m_kind != FolderKind::Fuse && m_kind != FolderKind::FuseWithoutLinks) || m_path.empty())
        return;
    // A file still open in the folder keeps it busy: then it goes once that is closed.
    if (runQuietly({"fusermount", "-u", m_path}) != 0)
        runQuietly({"fusermount", "-u", "-z", m_path});
}

} // namespace testsupport
