#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

namespace SRVD {

// A non-recursive mutex that knows whether some thread holds it. It is an
// error-checking mutex: a thread that locks it twice or unlocks a mutex held
// by another thread gets a failed call instead of a deadlock or corruption.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Blocks until held; returns the held flag.
    bool lock();
    // Releases when the calling thread holds it; returns the held flag after
    // the call. A thread that does not hold it changes nothing.
    bool unlock();
    // One attempt without blocking; true when it is now held by the caller.
    bool tryLock();
    bool isLocked() const { return m_holder.load() != std::thread::id(); }

private:
    // The held flag, kept as the holding thread so that only the holder can
    // clear it: a foreign unlock must not hide the lock from its holder.
    std::atomic<std::thread::id> m_holder;
    pthread_mutex_t m_mutex;
};

} // namespace SRVD
