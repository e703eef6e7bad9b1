#include "Mutex.h"

#include "Exception.h"

namespace SRVD {

Mutex::Mutex() : m_locked(false)
{
    pthread_mutexattr_t attributes;
    bool made = pthread_mutexattr_init(&attributes) == 0;
    if (made) {
        made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
               pthread_mutex_init(&m_mutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    if (!made)
        throwException("Cannot initialize mutex");
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_mutex);
}

bool Mutex::lock()
{
    if (pthread_mutex_lock(&m_mutex) == 0)
        m_locked.store(true);
    return m_locked.load();
}

bool Mutex::unlock()
{
    if (m_locked.load()) {
        // Clear the flag first: once unlocked, another thread may set it again.
        m_locked.store(false);
        if (pthread_mutex_unlock(&m_mutex) != 0)
            m_locked.store(true); // not ours to release: it is still held
    }
    return m_locked.load();
}

bool Mutex::tryLock()
{
    if (pthread_mutex_trylock(&m_mutex) != 0)
        return false;
    m_locked.store(true);
    return true;
}

} // namespace SRVD
