#include "UserDefaults.h"

#include "AtomicFile.h"
#include "Paths.h"
#include "PlistVariant.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace platform {

namespace {
constexpr std::size_t kMaxDefaultsFile = 64 * 1024 * 1024;
constexpr int kMaxSetAsideNames = 100;
} // namespace

UserDefaults::UserDefaults(std::string filePath) : m_filePath(std::move(filePath))
{
    struct stat st;
    if (::lstat(m_filePath.c_str(), &st) != 0 && errno == ENOENT)
        return; // a first run has no file yet
    std::string bytes;
    if (!readWholeFile(m_filePath, bytes, kMaxDefaultsFile)) {
        setAside(QStringLiteral("The settings file could not be read"));
        return;
    }
    PlistPtr root = parsePlist(bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        setAside(QStringLiteral("The settings file was damaged"));
        return;
    }
    forEachDictItem(root.get(), [this](const std::string& key, plist_t node) {
        const QVariant value = plistToVariant(node);
        if (variantToPlist(value))
            m_values.insert(QString::fromStdString(key), value);
        else
            m_unconverted[QString::fromStdString(key)] = PlistPtr(plist_copy(node));
    });
}

void UserDefaults::setAside(const QString& problem)
{
    // Keep what is there for inspection rather than overwrite it: under the first
    // free name, so that an earlier damaged file is kept too.
    for (int attempt = 1; attempt <= kMaxSetAsideNames; ++attempt) {
        const std::string aside = m_filePath + ".damaged" + (attempt == 1 ? "" : "-" + std::to_string(attempt));
        struct stat st;
        if (::lstat(aside.c_str(), &st) == 0)
            continue;
        if (errno == ENOENT && std::rename(m_filePath.c_str(), aside.c_str()) == 0) {
            m_lastError = problem + QStringLiteral(" and has been set aside as %1.").arg(QString::fromStdString(aside));
            m_startupProblem = m_lastError;
            return;
        }
        break;
    }
    m_writeRefused = true;
    m_lastError = problem + QStringLiteral(" and could not be set aside; changes are kept for this session only.");
    m_startupProblem = m_lastError;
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
    return m_values.contains(key) || m_unconverted.count(key) != 0;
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
    m_unconverted.erase(key);
    return writeLocked();
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

bool UserDefaults::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    const bool held = m_values.remove(key) != 0;
    if (m_unconverted.erase(key) == 0 && !held)
        return true;
    return writeLocked();
}

bool UserDefaults::removeAllObjects()
{
    std::lock_guard lock(m_mutex);
    m_values.clear();
    m_unconverted.clear();
    return writeLocked();
}

bool UserDefaults::registerFactoryValues(const QVariantMap& values)
{
    std::lock_guard lock(m_mutex);
    bool changed = false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!m_values.contains(it.key()) && m_unconverted.count(it.key()) == 0 && variantToPlist(it.value())) {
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

QString UserDefaults::startupProblem() const
{
    std::lock_guard lock(m_mutex);
    return m_startupProblem;
}

bool UserDefaults::writeLocked()
{
    if (m_writeRefused)
        return false; // m_lastError already says why

    PlistPtr root = variantToPlist(m_values);
    for (const auto& [key, node] : m_unconverted)
        plist_dict_set_item(root.get(), key.toUtf8().constData(), plist_copy(node.get()));
    const std::string bytes = plistToXml(root.get());
    std::string error;
    if (!writeFileAtomically(m_filePath, bytes.data(), bytes.size(), &error, false)) {
        m_lastError = QString::fromStdString(error);
        return false;
    }
    m_flusher.flush(m_filePath);
    return true;
}

} // namespace platform
