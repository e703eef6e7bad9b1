#pragma once

#include "Mutex.h"
#include "Notification.h"
#include "Observer.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace SRVD {

// Delivers each posted notification synchronously, on the posting thread, to
// the observers registered for its name, in registration order. Observers are
// not owned. An observer may add, remove or post from inside notify(): the
// centre's lock is re-entered by the thread that holds it, and an observer
// removed during a post is not called for the rest of it.
class NotificationCenter {
public:
    NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's centre, made on first use; a failure to make its mutex
    // throws SRVD::Exception and the next call tries again.
    static NotificationCenter& defaultCenter();

    void addObserver(Observer* observer, const std::string& name);
    // Removes every entry of the observer under that name; the name keeps its list.
    void removeObserver(Observer* observer, const std::string& name);

    void postNotification(const Notification& notification);
    void postNotification(const std::string& name);
    void postNotification(const std::string& name, const Object& object);
    void postNotification(const std::string& name, const Object& object, const Notification::UserInfo& userInfo);

private:
    class Hold;

    Mutex m_mutex;
    std::atomic<std::thread::id> m_holder;
    int m_depth = 0;
    std::map<std::string, std::vector<Observer*>> m_observers;
};

} // namespace SRVD
