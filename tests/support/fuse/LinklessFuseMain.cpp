// A FUSE file system that passes a folder through as the FUSE folders of
// network shares, phones and exFAT or FAT disks give it: no hard links
// (EPERM), no unnamed files, and renames without flags only (the kernel
// answers EINVAL to a no-replace rename). Locks are the kernel's own.
//
//   quenbar-linkless-fuse <backing folder> <mount point>
//
// It mounts (for this user only), goes to the background and serves until
// the mount point is unmounted (fusermount -u).

#define FUSE_USE_VERSION 26
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace linkless {
namespace {

std::string g_backing;

std::string real(const char* path)
{
    return g_backing + path;
}

int result(int outcome)
{
    return outcome < 0 ? -errno : 0;
}

int getattr(const char* path, struct stat* st)
{
    return result(::lstat(real(path).c_str(), st));
}

int fgetattr(const char*, struct stat* st, fuse_file_info* fi)
{
    return result(::fstat(int(fi->fh), st));
}

int access(const char* path, int mask)
{
    return result(::access(real(path).c_str(), mask));
}

int readlink(const char* path, char* buffer, size_t size)
{
    if (size == 0)
        return -EINVAL;
    const ssize_t length = ::readlink(real(path).c_str(), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = '\0';
    return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*)
{
    DIR* listing = ::opendir(real(path).c_str());
    if (!listing)
        return -errno;
    while (const dirent* entry = ::readdir(listing))
        if (fill(buffer, entry->d_name, nullptr, 0) != 0)
            break;
    ::closedir(listing);
    return 0;
}

int mknod(const char* path, mode_t mode, dev_t device)
{
    return result(::mknod(real(path).c_str(), mode, device));
}

int mkdir(const char* path, mode_t mode)
{
    return result(::mkdir(real(path).c_str(), mode));
}

int unlink(const char* path)
{
    return result(::unlink(real(path).c_str()));
}

int rmdir(const char* path)
{
    return result(::rmdir(real(path).c_str()));
}

int symlink(const char* target, const char* path)
{
    return result(::symlink(target, real(path).c_str()));
}

int rename(const char* from, const char* to)
{
    return result(::rename(real(from).c_str(), real(to).c_str()));
}

// The FUSE folders this stands for make no second name for a file.
int link(const char*, const char*)
{
    return -EPERM;
}

int chmod(const char* path, mode_t mode)
{
    return result(::chmod(real(path).c_str(), mode));
}

int chown(const char* path, uid_t owner, gid_t group)
{
    return result(::lchown(real(path).c_str(), owner, group));
}

int truncate(const char* path, off_t size)
{
    return result(::truncate(real(path).c_str(), size));
}

int ftruncate(const char*, off_t size, fuse_file_info* fi)
{
    return result(::ftruncate(int(fi->fh), size));
}

int utimens(const char* path, const timespec times[2])
{
    return result(::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int opened(int fd, fuse_file_info* fi)
{
    if (fd < 0)
        return -errno;
    fi->fh = std::uint64_t(fd);
    return 0;
}

int open(const char* path, fuse_file_info* fi)
{
    return opened(::open(real(path).c_str(), fi->flags | O_CLOEXEC), fi);
}

int create(const char* path, mode_t mode, fuse_file_info* fi)
{
    return opened(::open(real(path).c_str(), fi->flags | O_CREAT | O_CLOEXEC, mode), fi);
}

int read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    const ssize_t n = ::pread(int(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    const ssize_t n = ::pwrite(int(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int statfs(const char* path, struct statvfs* st)
{
    return result(::statvfs(real(path).c_str(), st));
}

// What the backing file system reports on close is reported to the closing program.
int flush(const char*, fuse_file_info* fi)
{
    return result(::close(::dup(int(fi->fh))));
}

int release(const char*, fuse_file_info* fi)
{
    ::close(int(fi->fh));
    return 0;
}

int fsync(const char*, int dataOnly, fuse_file_info* fi)
{
    return result(dataOnly ? ::fdatasync(int(fi->fh)) : ::fsync(int(fi->fh)));
}

} // namespace
} // namespace linkless

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <backing folder> <mount point>\n", argv[0]);
        return 2;
    }
    // Made absolute, since the server leaves its working folder once mounted,
    // but with its links as they are: a folder reached through another
    // process's root (/proc/<pid>/root) lies on that process's disks, and
    // resolving the link would lead to a folder of ours of the same name.
    std::error_code error;
    linkless::g_backing = std::filesystem::absolute(argv[1], error).string();
    struct stat folder {};
    if (error || ::stat(linkless::g_backing.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        std::fprintf(stderr, "%s: not a folder\n", argv[1]);
        return 1;
    }
    fuse_operations operations{};
    operations.getattr = linkless::getattr;
    operations.fgetattr = linkless::fgetattr;
    operations.access = linkless::access;
    operations.readlink = linkless::readlink;
    operations.readdir = linkless::readdir;
    operations.mknod = linkless::mknod;
    operations.mkdir = linkless::mkdir;
    operations.unlink = linkless::unlink;
    operations.rmdir = linkless::rmdir;
    operations.symlink = linkless::symlink;
    operations.rename = linkless::rename;
    operations.link = linkless::link;
    operations.chmod = linkless::chmod;
    operations.chown = linkless::chown;
    operations.truncate = linkless::truncate;
    operations.ftruncate = linkless::ftruncate;
    operations.utimens = linkless::utimens;
    operations.open = linkless::open;
    operations.create = linkless::create;
    operations.read = linkless::read;
    operations.write = linkless::write;
    operations.statfs = linkless::statfs;
    operations.flush = linkless::flush;
    operations.release = linkless::release;
    operations.fsync = linkless::fsync;
    // A file removed while open goes at once, as on the disks this stands
    // for, instead of under a hidden name of FUSE's own until it is closed.
    char program[] = "quenbar-linkless-fuse";
    char options[] = "-ohard_remove,fsname=quenbar-linkless";
    char* arguments[] = {program, argv[2], options, nullptr};
    return fuse_main(3, arguments, &operations, nullptr);
}
