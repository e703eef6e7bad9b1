#pragma once

#include <pthread.h>

#include <atomic>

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
    // Releases when held; returns the held flag after the call.
    bool unlock();
    // One attempt without blocking; true when it is now held by the caller.
    bool tryLock();
    bool isLocked() const { return m_locked.load(); }

private:
    std::atomic<bool> m_locked;
    pthread_mutex_t m_mutex;
};

} // namespace SRVD
