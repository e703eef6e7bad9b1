#include "LocalizationManager.h"

#include "platform/Paths.h"

#include <mutex>

namespace SRVD {

LocalizationManager::LocalizationManager(std::shared_ptr<const StringsTables> tables) : m_tables(std::move(tables)) {}

LocalizationManager& LocalizationManager::sharedInstance()
{
    static LocalizationManager instance(std::make_shared<StringsTables>(
        QString::fromStdString(platform::Paths::resource("strings")), StringsTables::systemLanguages()));
    return instance;
}

void LocalizationManager::addDefaultLocalizationTable(const QString& table)
{
    std::unique_lock lock(m_mutex);
    m_defaultTables.push_back(table);
}

void LocalizationManager::addLocalizationTable(const QString& table, const QMetaObject* forClass, int searchOrder)
{
    if (!forClass)
        return;
    std::unique_lock lock(m_mutex);
    m_registeredTables[QString::fromLatin1(forClass->className())][searchOrder].push_back(table);
}

QString LocalizationManager::localizedStringForClass(const QMetaObject* forClass, const QString& key) const
{
    std::shared_lock lock(m_mutex);
    static const OrderTables kNone;
    const OrderTables* registered = &kNone;
    if (forClass) {
        const auto it = m_registeredTables.find(QString::fromLatin1(forClass->className()));
        if (it != m_registeredTables.end())
            registered = &it->second;
    }
    const auto tablesAt = [registered](int order) -> const std::vector<QString>& {
        static const std::vector<QString> kEmpty;
        const auto it = registered->find(order);
        return it == registered->end() ? kEmpty : it->second;
    };

    std::optional<QString> found;
    const auto ask = [&](const QString& table) {
        found = m_tables->lookup(table, key);
        return found.has_value();
    };
    const auto askAll = [&](const std::vector<QString>& tables) {
        for (const QString& table : tables)
            if (ask(table))
                return true;
        return false;
    };

    for (const QMetaObject* level = forClass; level; level = level->superClass()) {
        if (askAll(tablesAt(3)) || ask(QString::fromLatin1(level->className())) || askAll(tablesAt(2)))
            return *found;
    }
    if (askAll(tablesAt(1)) || askAll(m_defaultTables) || ask(QStringLiteral("Labels")) || askAll(tablesAt(0)))
        return *found;
    return key;
}

QString localizedString(const QString& key)
{
    return LocalizationManager::sharedInstance().tables().lookup(QStringLiteral("Localizable"), key).value_or(key);
}

} // namespace SRVD
