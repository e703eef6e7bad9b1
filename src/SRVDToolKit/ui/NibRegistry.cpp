#include "NibRegistry.h"

#include <QWidget>

namespace SRVD {

NibRegistry& NibRegistry::sharedInstance()
{
    static NibRegistry registry;
    return registry;
}

void NibRegistry::registerNib(const QString& name, Builder builder)
{
    std::lock_guard lock(m_mutex);
    m_builders[name] = std::move(builder);
}

QWidget* NibRegistry::load(const QString& name, QObject* owner) const
{
    Builder builder;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_builders.find(name);
        if (found == m_builders.end())
            return nullptr;
        builder = found->second;
    }
    return builder(owner);
}

std::optional<QString> NibRegistry::nibNameForClass(const char* className)
{
    const QString name = QString::fromLatin1(className);
    // Only the class part counts, not its namespace.
    const QString shortName = name.mid(name.lastIndexOf(QLatin1String("::")) +
                                       (name.contains(QLatin1String("::")) ? 2 : 0));
    if (shortName.size() < 10)
        return std::nullopt;
    return shortName.left(shortName.size() - 10);
}

} // namespace SRVD
