#pragma once

#include <string>
#include <vector>

namespace testsupport {

// File systems whose locks fail as some do, for every flock(2) call of the
// test program that uses this (the call is made as usual otherwise), and of
// a program built with LockFaultsFromEnvironment.cpp that finds
// kEnvironment in its environment.
class LockFaults {
public:
    enum class Kind {
        None,
        // No lock at all (ENOLCK), as an NFS share whose server's lock
        // manager is out of reach.
        NoLocks,
        // No exclusive lock on a descriptor not open for writing (EBADF), as
        // NFS, which emulates flock with POSIX locks.
        ExclusiveNeedsWriting,
    };

    // Until destroyed, flock fails as `kind` says.
    explicit LockFaults(Kind kind);
    ~LockFaults();
    LockFaults(const LockFaults&) = delete;
    LockFaults& operator=(const LockFaults&) = delete;

    // Every kind but None.
    static std::vector<Kind> failing();
    // Whether a lock can still be taken on a file open for writing, so that a
    // sweep takes at once what was left, where its lock is free.
    static bool locksFilesOpenForWriting(Kind kind) { return kind != Kind::NoLocks; }

    static constexpr const char* kEnvironment = "QUENBAR_LOCK_FAULTS";
    // The value of kEnvironment that stands for `kind`, and back.
    static const char* name(Kind kind);
    static Kind fromEnvironment();

    // Dates `path`, and for a folder each item in it, two days back: where
    // the file system gives no lock, a sweep takes it as left behind.
    static bool dateBack(const std::string& path);

private:
    const Kind m_previous;
};

} // namespace testsupport
