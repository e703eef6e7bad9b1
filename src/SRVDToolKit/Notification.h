#pragma once

#include "Object.h"

#include <map>
#include <string>

namespace SRVD {

// A notification of the toolkit's own centre: a name, plus a sender and named
// entries that, being plain Objects, carry no data of their own.
class Notification {
public:
    using UserInfo = std::map<std::string, Object>;

    Notification() = default;
    explicit Notification(const std::string& name);
    Notification(const std::string& name, const Object& object);
    Notification(const std::string& name, const Object& object, const UserInfo& userInfo);

    const std::string& name() const { return m_name; }
    const Object& object() const { return m_object; }
    const UserInfo& userInfo() const { return m_userInfo; }
    void setName(const std::string& name) { m_name = name; }
    // An Object has nothing to copy.
    void setObject(const Object&) {}
    void setUserInfo(const UserInfo& userInfo) { m_userInfo = userInfo; }

private:
    std::string m_name;
    Object m_object;
    UserInfo m_userInfo;
};

} // namespace SRVD
