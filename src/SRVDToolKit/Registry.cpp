#include "Registry.h"

namespace SRVD {

Registry::Registry(qsizetype capacity)
{
    m_dict.reserve(capacity);
}

Registry& Registry::defaultRegistry()
{
    static Registry* registry = new Registry(100);
    return *registry;
}

qsizetype Registry::count() const
{
    std::lock_guard lock(m_mutex);
    return m_dict.size();
}

QVariant Registry::objectForKey(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_dict.value(key);
}

void Registry::setObject(const QVariant& object, const QString& key)
{
    std::lock_guard lock(m_mutex);
    m_dict.insert(key, object);
}

void Registry::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    m_dict.remove(key);
}

QStringList Registry::keyEnumerator() const
{
    std::lock_guard lock(m_mutex);
    return m_dict.keys();
}

} // namespace SRVD
