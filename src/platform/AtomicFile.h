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
// ever replacing one that appeared meanwhile.
bool renameWithoutReplacing(const std::string& from, const std::string& to);
// Gives the unnamed file `fd` (opened with O_TMPFILE) the name `name` relative
// to the folder descriptor `folder` (or AT_FDCWD), never replacing a file there
// (then false, errno EEXIST).
bool linkUnnamedFile(int fd, int folder, const char* name);

} // namespace platform
