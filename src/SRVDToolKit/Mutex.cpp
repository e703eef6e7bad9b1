#include "Mutex.h"

#include "Exception.h"

namespace SRVD {

Mutex::Mutex() : m_holder(std::thread::id())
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
        m_holder.store(std::this_thread::get_id());
    return isLocked();
}

bool Mutex::unlock()
{
    std::thread::id self = std::this_thread::get_id();
    if (m_holder.load() != self)
        return isLocked();
    if (pthread_mutex_unlock(&m_mutex) != 0)
        return true;
    // Another thread may have taken it since: its mark stays.
    m_holder.compare_exchange_strong(self, std::thread::id());
    return false;
}

bool Mutex::tryLock()
{
    if (pthread_mutex_trylock(&m_mutex) != 0)
        return false;
    m_holder.store(std::this_thread::get_id());
    return true;
}

} // namespace SRVD
