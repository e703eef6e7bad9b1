#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Replaces the file at `path` with `size` bytes: they are written to a temporary
// file in the same folder, flushed to disk (unless the caller flushes later,
// `syncToDisk` false) and renamed over the old file, so a reader sees either
// the old or the new content and never a partial one. On failure the old file
// is untouched and `error` (when given) says why.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* error = nullptr,
                         bool syncToDisk = true);

// Reads a whole regular file, refusing anything larger than `maxSize`.
bool readWholeFile(const std::string& path, std::string& contents, std::size_t maxSize, std::string* error = nullptr);
// The same for `path` relative to the folder descriptor `folder` (or AT_FDCWD).
bool readWholeFile(int folder, const std::string& path, std::string& contents, std::size_t maxSize,
                   std::string* error = nullptr);

} // namespace platform

namespace platform {

// Moves the file `from` to `to`, replacing a file there only once the moved
// content is complete: a rename, or across file systems a copy under a
// temporary name in the destination folder renamed into place. `from` is
// removed when the move succeeded.
bool moveFileAtomically(const std::string& from, const std::string& to, std::string* error = nullptr);

// Renames `from` to `to` unless a file stands at `to` (then false, errno
// EEXIST): the file finished under a temporary name takes a free name without
// ever replacing one that appeared meanwhile. Where the file system has
// neither the no-replace rename nor links, it looks first and renames, in a
// turn the writers of this computer take per folder: only a file another
// program puts at `to` between the two is replaced.
bool renameWithoutReplacing(const std::string& from, const std::string& to);
// The same with each name relative to a folder descriptor (or AT_FDCWD).
bool renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to);
// Opens a new unnamed file (O_TMPFILE, with `flags`, which must ask for
// writing) in the folder `path`, relative to the folder descriptor `folder`
// (or AT_FDCWD); -1 with errno set where the file system makes none.
int openUnnamedFile(int folder, const char* path, int flags, unsigned mode);
// Gives the unnamed file `fd` (opened with O_TMPFILE) the name `name` relative
// to the folder descriptor `folder` (or AT_FDCWD), never replacing a file there
// (then false, errno EEXIST).
bool linkUnnamedFile(int fd, int folder, const char* name);

// The folder holding `path` (relative to the same folder descriptor).
std::string folderHolding(const std::string& path);

// A new hidden name for a file to be written before it takes its own name:
// random, so that no two writers, in this process or another, ever share one.
std::string newWorkFileName();
// Whether a folder entry bears such a name (or the fixed one earlier versions gave).
bool isWorkFileName(const std::string& name);
// 16 random hex digits: the random part of such names, also for work names on a device.
std::string randomWorkToken();
// The same kind of name for other work items, told apart by `ending`
// ("-staging"): ".quenbar-<16 random hex digits><ending>".
std::string newWorkName(const std::string& ending);
bool isWorkName(const std::string& name, const std::string& ending);
// Locks the item just made under a work name and opened as `fd` (a regular
// file, or a folder when `folder`) for as long as it stays open; false when
// another holds it or a sweep took it first. Where the file system gives no
// lock, the item is used all the same (FileLock).
bool holdNewWorkItem(int fd, bool folder);
// Removes from `folder` the files under work names whose writers are gone
// (killed part-way): a writer holds its file's lock while it lives, so only
// regular files whose lock is free go; where the file system gives no lock,
// only those unchanged for a day (FileLock). Anything else under such a name
// (a FIFO, a link, a folder) is not opened and stays.
void removeAbandonedWorkFiles(const std::string& folder);

// For tests: folders at and under `folder` act as a file system that makes no
// unnamed files (as FAT, FUSE and network file systems), until allowed again.
void refuseUnnamedFilesUnder(const std::string& folder);
void allowUnnamedFilesUnder(const std::string& folder);

} // namespace platform
