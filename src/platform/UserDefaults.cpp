#include "UserDefaults.h"

#include "AtomicFile.h"
#include "Paths.h"
#include "PlistVariant.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

namespace {
constexpr std::size_t kMaxDefaultsFile = 64 * 1024 * 1024;
constexpr int kMaxSetAsideNames = 100;

std::string stringBytes(plist_t node)
{
    uint64_t length = 0;
    const char* bytes = plist_get_string_ptr(node, &length);
    return bytes ? std::string(bytes, length) : std::string();
}

// The same value, to the byte: texts with their length, dates to the
// microsecond, dictionaries key by key in any order.
bool sameValue(plist_t a, plist_t b)
{
    const plist_type type = plist_get_node_type(a);
    if (type != plist_get_node_type(b))
        return false;
    switch (type) {
    case PLIST_STRING: return stringBytes(a) == stringBytes(b);
    case PLIST_DATE: {
        int32_t secA = 0, usecA = 0, secB = 0, usecB = 0;
        plist_get_date_val(a, &secA, &usecA);
        plist_get_date_val(b, &secB, &usecB);
        return secA == secB && usecA == usecB;
    }
    case PLIST_ARRAY: {
        const uint32_t count = plist_array_get_size(a);
        if (count != plist_array_get_size(b))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!sameValue(plist_array_get_item(a, i), plist_array_get_item(b, i)))
                return false;
        return true;
    }
    case PLIST_DICT: {
        if (plist_dict_get_size(a) != plist_dict_get_size(b))
            return false;
        bool same = true;
        forEachDictItem(a, [&](const std::string& key, plist_t value) {
            const plist_t other = plist_dict_get_item(b, key.c_str());
            same = same && other && sameValue(value, other);
        });
        return same;
    }
    default: {
        // Booleans, numbers and data: their binary form is their value.
        const std::string bytesA = plistToBinary(a);
        return !bytesA.empty() && bytesA == plistToBinary(b);
    }
    }
}

// A value that comes back from its Qt form exactly as read, under a key
// that is text: what readers may be offered and written back from that form.
bool holdsAsQt(const std::string& key, plist_t node)
{
    if (QString::fromStdString(key).toStdString() != key)
        return false;
    const PlistPtr back = variantToPlist(plistToVariant(node));
    return back && sameValue(node, back.get());
}

bool isBinaryPlist(const std::string& bytes)
{
    return bytes.compare(0, 8, "bplist00") == 0;
}

// The file's bytes in the binary or the text form as asked, or in the other
// one when only that gives every value back as it is: the binary form holds
// identifiers and fractions of a second, the text form keys that are not
// UTF-8. `whole` says whether one did; neither writes a text past a NUL.
std::string serialized(plist_t root, bool binary, bool& whole)
{
    const auto form = [root](bool asBinary) { return asBinary ? plistToBinary(root) : plistToXml(root); };
    const auto exact = [root](const std::string& bytes) {
        const PlistPtr back = parsePlist(bytes);
        return back && sameValue(root, back.get());
    };
    const std::string bytes = form(binary);
    whole = exact(bytes);
    if (whole)
        return bytes;
    std::string other = form(!binary);
    whole = exact(other);
    return whole ? other : bytes;
}
} // namespace

UserDefaults::UserDefaults(std::string filePath) : m_filePath(std::move(filePath)), m_kept(plist_new_dict())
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
    m_binary = isBinaryPlist(bytes);
    std::vector<std::string> converted;
    forEachDictItem(root.get(), [&](const std::string& key, plist_t node) {
        if (holdsAsQt(key, node)) {
            m_values.insert(QString::fromStdString(key), plistToVariant(node));
            converted.push_back(key);
        }
    });
    // The rest stays in the tree as read: a copy would cut a text at its NUL.
    for (const std::string& key : converted)
        plist_dict_remove_item(root.get(), key.c_str());
    m_kept = std::move(root);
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
    return m_values.contains(key) || keptHas(key);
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
    removeKept(key);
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
    if (!removeKept(key) && !held)
        return true;
    return writeLocked();
}

bool UserDefaults::removeAllObjects()
{
    std::lock_guard lock(m_mutex);
    m_values.clear();
    m_kept = PlistPtr(plist_new_dict());
    return writeLocked();
}

bool UserDefaults::registerFactoryValues(const QVariantMap& values)
{
    std::lock_guard lock(m_mutex);
    bool changed = false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!m_values.contains(it.key()) && !keptHas(it.key()) && variantToPlist(it.value())) {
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

bool UserDefaults::keptHas(const QString& key) const
{
    return plist_dict_get_item(m_kept.get(), key.toUtf8().constData()) != nullptr;
}

bool UserDefaults::removeKept(const QString& key)
{
    if (!keptHas(key))
        return false;
    plist_dict_remove_item(m_kept.get(), key.toUtf8().constData());
    return true;
}

bool UserDefaults::writeLocked()
{
    if (m_writeRefused)
        return false; // m_lastError already says why

    // The values held as Qt's join the kept ones for as long as it takes to
    // write them.
    plist_t root = m_kept.get();
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        plist_dict_set_item(root, it.key().toUtf8().constData(), variantToPlist(it.value()).release());
    bool whole = true;
    const std::string bytes = serialized(root, m_binary, whole);
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        plist_dict_remove_item(root, it.key().toUtf8().constData());
    // What cannot be written whole stays in the file as read, kept aside once.
    if (!whole && !m_keptAside) {
        m_keptAside = true;
        setAside(QStringLiteral("The settings file held a value that cannot be written back whole"));
        if (m_writeRefused)
            return false;
    }
    std::string error;
    if (!writeFileAtomically(m_filePath, bytes.data(), bytes.size(), &error, false)) {
        m_lastError = QString::fromStdString(error);
        return false;
    }
    m_flusher.flush(m_filePath);
    return true;
}

} // namespace platform
