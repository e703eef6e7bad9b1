#include "NotificationCenter.h"

#include <algorithm>

namespace SRVD {

// Holds the centre's mutex for a scope; the holding thread enters again
// without locking, so that observers can use the centre from notify().
class NotificationCenter::Hold {
public:
    explicit Hold(NotificationCenter& center) : m_center(center)
    {
        if (m_center.m_holder.load() != std::this_thread::get_id()) {
            m_center.m_mutex.lock();
            m_center.m_holder.store(std::this_thread::get_id());
        }
        ++m_center.m_depth;
    }
    ~Hold()
    {
        if (--m_center.m_depth == 0) {
            m_center.m_holder.store(std::thread::id());
            m_center.m_mutex.unlock();
        }
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    NotificationCenter& m_center;
};

NotificationCenter::NotificationCenter() : m_holder(std::thread::id()) {}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(Observer* observer, const std::string& name)
{
    Hold hold(*this);
    m_observers[name].push_back(observer);
}

void NotificationCenter::removeObserver(Observer* observer, const std::string& name)
{
    Hold hold(*this);
    auto found = m_observers.find(name);
    if (found == m_observers.end())
        return;
    std::erase(found->second, observer);
}

void NotificationCenter::postNotification(const Notification& notification)
{
    Hold hold(*this);
    auto found = m_observers.find(notification.name());
    if (found == m_observers.end())
        return;
    // Observers may change the list while it is walked: walk a copy, and skip
    // whoever was removed meanwhile.
    const std::vector<Observer*> snapshot = found->second;
    for (Observer* observer : snapshot) {
        const std::vector<Observer*>& live = m_observers[notification.name()];
        if (std::find(live.begin(), live.end(), observer) != live.end())
            observer->notify(notification);
    }
}

void NotificationCenter::postNotification(const std::string& name)
{
    Notification notification;
    notification.setName(name);
    postNotification(notification);
}

void NotificationCenter::postNotification(const std::string& name, const Object& object)
{
    Notification notification;
    notification.setName(name);
    notification.setObject(object);
    postNotification(notification);
}

void NotificationCenter::postNotification(const std::string& name, const Object& object,
                                          const Notification::UserInfo& userInfo)
{
    Notification notification;
    notification.setName(name);
    notification.setObject(object);
    notification.setUserInfo(userInfo);
    postNotification(notification);
}

} // namespace SRVD
