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

std::string serialized(plist_t root, bool binary)
{
    return binary ? plistToBinary(root) : plistToXml(root);
}

// Text that other readers take as XML: UTF-8, and no character XML forbids
// (the library writes texts as they are, escaping only "<", ">" and "&").
bool isWellFormedXmlText(const std::string& bytes)
{
    if (QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdString() != bytes)
        return false;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    // U+FFFE and U+FFFF
    return bytes.find("\xEF\xBF\xBE") == std::string::npos && bytes.find("\xEF\xBF\xBF") == std::string::npos;
}

// Whether the file's bytes read back as `root` is, by this program and, in
// the text form, by any reader of XML.
bool readsBack(const std::string& bytes, plist_t root, bool binary)
{
    if (!binary && !isWellFormedXmlText(bytes))
        return false;
    const PlistPtr back = parsePlist(bytes);
    return back && sameValue(root, back.get());
}

QString formName(bool binary)
{
    return binary ? QStringLiteral("binary") : QStringLiteral("text");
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
    std::string problem;
    const PlistPtr root = parsePlist(bytes, &problem);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        setAside(QStringLiteral("The settings file was damaged (%1)")
                     .arg(QString::fromStdString(root ? "its root is not a dictionary" : problem)));
        return;
    }
    m_binary = isBinaryPlist(bytes);
    std::size_t entries = 0;
    forEachDictItem(root.get(), [&](const std::string& key, plist_t node) {
        ++entries;
        // The library neither copies nor writes such a text whole.
        if (plistHoldsNul(node))
            m_leftOut.push_back(QStringLiteral("The setting \"%1\" was left out of the settings file: a text in it "
                                               "holds a NUL character.")
                                    .arg(QString::fromStdString(key)));
        else if (holdsAsQt(key, node) && formHolds(key, node))
            m_values.insert(QString::fromStdString(key), plistToVariant(node));
        else
            plist_dict_set_item(m_kept.get(), key.c_str(), plist_copy(node));
    });
    // Entries whose key holds a NUL are passed over: looked up, such a key is cut short and meets another.
    if (const std::size_t withNul = plist_dict_get_size(root.get()) - entries)
        m_leftOut.push_back(withNul == 1 ? QStringLiteral("A setting whose name holds a NUL character was left out of "
                                                          "the settings file.")
                                         : QStringLiteral("%1 settings whose names hold a NUL character were left "
                                                          "out of the settings file.")
                                               .arg(withNul));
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
    return changeAndReport([&] {
        const PlistPtr node = variantToPlist(value);
        if (!node || key.contains(QChar(0)) || !formHolds(key.toStdString(), node.get())) {
            m_lastError = QStringLiteral("The value for %1 cannot be stored.").arg(key);
            return false;
        }
        m_values.insert(key, value);
        removeKept(key);
        return writeLocked();
    });
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

bool UserDefaults::removeObjectForKey(const QString& key)
{
    return changeAndReport([&] {
        const bool held = m_values.remove(key) != 0;
        if (!removeKept(key) && !held)
            return true;
        return writeLocked();
    });
}

bool UserDefaults::removeAllObjects()
{
    return changeAndReport([&] {
        m_values.clear();
        m_kept = PlistPtr(plist_new_dict());
        m_leftOut.clear();
        return writeLocked();
    });
}

bool UserDefaults::registerFactoryValues(const QVariantMap& values)
{
    return changeAndReport([&] {
        bool changed = false;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (m_values.contains(it.key()) || keptHas(it.key()))
                continue;
            const PlistPtr node = variantToPlist(it.value());
            if (node && formHolds(it.key().toStdString(), node.get())) {
                m_values.insert(it.key(), it.value());
                changed = true;
            }
        }
        return changed ? writeLocked() : true;
    });
}

void UserDefaults::setProblemReporter(ProblemReporter reporter)
{
    changeAndReport([&] {
        m_reporter = std::move(reporter);
        return true;
    });
}

bool UserDefaults::changeAndReport(const std::function<bool()>& change)
{
    bool done = false;
    std::vector<QString> lines;
    ProblemReporter reporter;
    {
        std::lock_guard lock(m_mutex);
        done = change();
        if (m_reporter) {
            lines.swap(m_problems);
            reporter = m_reporter;
        }
    }
    for (const QString& line : lines)
        reporter(line);
    return done;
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

bool UserDefaults::formHolds(const std::string& key, plist_t value) const
{
    const PlistPtr alone(plist_new_dict());
    plist_dict_set_item(alone.get(), key.c_str(), plist_copy(value));
    return readsBack(serialized(alone.get(), m_binary), alone.get(), m_binary);
}

bool UserDefaults::writeLocked()
{
    if (m_writeRefused)
        return false; // m_lastError already says why

    // The values held as Qt's join the kept ones for as long as it takes to
    // write them.
    plist_t root = m_kept.get();
    std::vector<std::string> keptKeys;
    forEachDictItem(root, [&keptKeys](const std::string& key, plist_t) { keptKeys.push_back(key); });
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        plist_dict_set_item(root, it.key().toUtf8().constData(), variantToPlist(it.value()).release());
    std::string bytes = serialized(root, m_binary);
    bool whole = readsBack(bytes, root, m_binary);
    if (!whole) {
        // A value read that the file's form cannot hold as it is is left out.
        for (const std::string& key : keptKeys) {
            if (formHolds(key, plist_dict_get_item(root, key.c_str())))
                continue;
            plist_dict_remove_item(root, key.c_str());
            m_leftOut.push_back(QStringLiteral("The setting \"%1\" was left out of the settings file: the file's %2 "
                                               "form cannot hold its value as it is.")
                                    .arg(QString::fromStdString(key), formName(m_binary)));
        }
        bytes = serialized(root, m_binary);
        whole = readsBack(bytes, root, m_binary);
    }
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        plist_dict_remove_item(root, it.key().toUtf8().constData());
    if (!whole) {
        m_lastError = QStringLiteral("The settings cannot be written so that they read back as they are; the "
                                     "settings file was left as it was.");
        return false;
    }
    std::string error;
    if (!writeFileAtomically(m_filePath, bytes.data(), bytes.size(), &error, false)) {
        m_lastError = QString::fromStdString(error);
        return false;
    }
    m_flusher.flush(m_filePath);
    m_problems.insert(m_problems.end(), m_leftOut.begin(), m_leftOut.end());
    m_leftOut.clear();
    return true;
}

} // namespace platform
