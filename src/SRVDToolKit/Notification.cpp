#include "Notification.h"

namespace SRVD {

Notification::Notification(const std::string& name) : m_name(name) {}

Notification::Notification(const std::string& name, const Object&) : m_name(name) {}

Notification::Notification(const std::string& name, const Object&, const UserInfo& userInfo)
    : m_name(name), m_userInfo(userInfo)
{
}

} // namespace SRVD
