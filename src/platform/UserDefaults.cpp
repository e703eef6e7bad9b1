#include "UserDefaults.h"

#include "AtomicFile.h"
#include "Paths.h"
#include "PlistVariant.h"

#include <cstdio>

namespace platform {

namespace {
constexpr std::size_t kMaxDefaultsFile = 64 * 1024 * 1024;
}

UserDefaults::UserDefaults(std::string filePath) : m_filePath(std::move(filePath))
{
    std::string bytes;
    std::string error;
    if (!readWholeFile(m_filePath, bytes, kMaxDefaultsFile, &error))
        return; // a first run has no file yet
    PlistPtr root = parsePlist(bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        // Keep the damaged file for inspection rather than overwrite it silently.
        std::rename(m_filePath.c_str(), (m_filePath + ".damaged").c_str());
        m_lastError = QStringLiteral("The settings file was damaged and has been set aside.");
        return;
    }
    m_values = plistToVariant(root.get()).toMap();
}

std::string UserDefaults::standardFilePath()
{
    return Paths::configDir() + "/Quenbar.plist";
}

UserDefaults& UserDefaults::sharedInstance()
{
    static UserDefaults instance(standardFilePath());
    return instance;
}

bool UserDefaults::hasKey(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return objectForKey(key).toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return objectForKey(key).toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return objectForKey(key).toDouble();
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

bool UserDefaults::setObject(const QString& key, const QVariant& value)
{
    std::lock_guard lock(m_mutex);
    if (!variantToPlist(value)) {
        m_lastError = QStringLiteral("The value for %1 cannot be stored.").arg(key);
        return false;
    }
    m_values.insert(key, value);
    return writeLocked();
}

bool UserDefaults::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    if (m_values.remove(key) == 0)
        return true;
    return writeLocked();
}

bool UserDefaults::registerFactoryValues(const QVariantMap& values)
{
    std::lock_guard lock(m_mutex);
    bool changed = false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!m_values.contains(it.key()) && variantToPlist(it.value())) {
            m_values.insert(it.key(), it.value());
            changed = true;
        }
    }
    return changed ? writeLocked() : true;
}

QString UserDefaults::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

bool UserDefaults::writeLocked()
{
    PlistPtr root = variantToPlist(m_values);
    const std::string bytes = plistToXml(root.get());
    std::string error;
    if (!writeFileAtomically(m_filePath, bytes.data(), bytes.size(), &error)) {
        m_lastError = QString::fromStdString(error);
        return false;
    }
    return true;
}

} // namespace platform
