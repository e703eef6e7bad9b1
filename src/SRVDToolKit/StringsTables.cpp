#include "StringsTables.h"

#include "platform/AtomicFile.h"
#include "platform/PlistVariant.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace SRVD {

namespace {
constexpr std::size_t kMaxTableFile = 16 * 1024 * 1024;
const QString kFallbackLanguage = QStringLiteral("en");
} // namespace

StringsTables::StringsTables(QString rootDir, const QStringList& preferredLanguages)
    : m_rootDir(std::move(rootDir)), m_language(kFallbackLanguage)
{
    for (const QString& language : preferredLanguages) {
        // Try "pt-BR", then "pt". English needs no folder: the keys are English
        // texts, so a user who puts it before other languages gets them as they are.
        for (const QString& candidate : {language, language.section(u'-', 0, 0)}) {
            if (candidate == kFallbackLanguage ||
                QFileInfo(m_rootDir + u'/' + candidate + QStringLiteral(".lproj")).isDir()) {
                m_language = candidate;
                return;
            }
        }
    }
}

QStringList StringsTables::systemLanguages()
{
    QStringList languages = QLocale::system().uiLanguages();
    languages.append(kFallbackLanguage);
    return languages;
}

std::optional<QString> StringsTables::lookup(const QString& table, const QString& key) const
{
    const std::shared_ptr<const Table> entries = this->table(table);
    const auto it = entries->constFind(key);
    if (it == entries->constEnd())
        return std::nullopt;
    return *it;
}

std::shared_ptr<const StringsTables::Table> StringsTables::table(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_tables.find(name);
    if (found != m_tables.end())
        return found->second;

    auto entries = std::make_shared<Table>();
    // A table name is a plain base name; anything else names no table.
    if (!name.isEmpty() && !name.contains(u'/') && name != QStringLiteral("..")) {
        const QString path = m_rootDir + u'/' + m_language + QStringLiteral(".lproj/") + name +
                             QStringLiteral(".plist");
        std::string bytes;
        if (platform::readWholeFile(path.toStdString(), bytes, kMaxTableFile)) {
            const platform::PlistPtr root = platform::parsePlist(bytes);
            const QVariantMap map = platform::plistToVariant(root.get()).toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                if (it.value().typeId() == QMetaType::QString)
                    entries->insert(it.key(), it.value().toString());
        }
    }
    m_tables.emplace(name, entries);
    return entries;
}

} // namespace SRVD
