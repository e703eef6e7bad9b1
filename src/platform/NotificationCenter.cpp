#include "NotificationCenter.h"

#include <vector>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const QObject* object, Observer observer)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    m_entries.emplace(token, Entry{name, object, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(token);
}

void NotificationCenter::postNotification(const PostedNotification& notification)
{
    std::lock_guard lock(m_mutex);
    std::vector<Token> tokens;
    for (const auto& [token, entry] : m_entries) {
        if (entry.name == notification.name && (!entry.object || entry.object == notification.object.data()))
            tokens.push_back(token);
    }
    for (Token token : tokens) {
        // An earlier observer may have removed this one.
        auto found = m_entries.find(token);
        if (found == m_entries.end())
            continue;
        const std::shared_ptr<Observer> observer = found->second.observer;
        (*observer)(notification);
    }
}

void NotificationCenter::postNotification(const QString& name, QObject* object, const QVariantMap& userInfo)
{
    postNotification(PostedNotification{name, object, userInfo});
}

} // namespace platform
