#pragma once

namespace platform {

// The flock(2) locks that tell work under way (a file being written, a work
// folder, a backup being read) from what killed work left behind.
//
// A file system may give no lock at all (ENOLCK: an NFS server's lock manager
// out of reach; EOPNOTSUPP), or an exclusive one only on a descriptor open
// for writing (NFS emulates flock with whole-file POSIX locks: EBADF). A
// lock it cannot give never stops the work itself. An exclusive lock is taken
// on a file opened for writing: a work folder, which cannot be opened so, is
// held through a lock file in it. A sweep that cannot take a lock for lack of
// locks cannot tell work under way from work left behind: it takes the item
// only once nothing in it has changed for a day, longer than any work lasts.
class FileLock {
public:
    enum class Outcome {
        Taken,
        // Another holds it.
        Held,
        // The file system gives no such lock here.
        Unavailable,
        Failed,
    };

    // Without waiting; retried when interrupted.
    static Outcome exclusive(int fd);
    // Waits while another holds it exclusively.
    static Outcome shared(int fd);

    // Whether the item open as `fd`, and for a folder each item in it, has
    // stood unchanged (its modification time) for a day.
    static bool unchangedForADay(int fd);
    // For a sweep: opens the regular file `name` of the folder `folder` (a
    // descriptor, or AT_FDCWD) and takes it when it may go, that is when its
    // lock is free, or the file system gives none and it has not changed for
    // a day, and the name is still that file once taken. Its descriptor,
    // holding the lock until closed; -1 when it may not go, errno saying
    // why: EWOULDBLOCK while it may be in use, EINVAL for anything but a
    // regular file (a link, a FIFO: never opened), ENOENT once gone. Never
    // waits.
    static int openAbandoned(int folder, const char* name);

    // Holds the work folder just made and open as `folder`: its own lock (the
    // one earlier versions look at) and that of its lock file, made in it. The
    // lock file's descriptor; -1 with errno set when it cannot be held
    // (EWOULDBLOCK: another took it first). The lock file is let go before
    // the folder is removed (a FUSE file system keeps a removed file that is
    // still open under another name, and with it the folder), while the
    // folder's own lock, where there is one, holds until `folder` closes.
    static int holdWorkFolder(int folder);
    // For a sweep: whether the work folder open as `folder` may be cleared,
    // that is whether both locks are free, or unavailable and nothing in it
    // has changed for a day; a folder without a lock file (made by an earlier
    // version) is judged by its own lock. The folder's own lock, where there
    // is one, is then held until `folder` closes.
    static bool takeAbandonedFolder(int folder);

    // The lock file's name in a work folder.
    static constexpr const char* kLockFileName = ".lock";
};

} // namespace platform
