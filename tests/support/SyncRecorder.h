#pragma once

#include <string>

namespace testsupport {

// What this process flushed to disk with fsync, recorded by the file's
// identity: a test program that uses it has every fsync of its own code
// recorded on the way to the system call (the call itself is not changed).
class SyncRecorder {
public:
    // Forgets what was flushed so far.
    static void clear();
    // Whether the file now at `path` was flushed since the last clear().
    static bool wasFlushed(const std::string& path);
};

} // namespace testsupport
