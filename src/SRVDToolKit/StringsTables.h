#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace SRVD {

// The program's translation tables: one property-list dictionary (English text →
// translation) per table name in a folder per language, "<root>/<lang>.lproj/<Table>.plist".
// The language is chosen once from the user's preferred languages; each table is
// read once, on first use, and may then be read from any thread.
class StringsTables {
public:
    StringsTables(QString rootDir, const QStringList& preferredLanguages);

    // The user's preferred languages, most preferred first ("de-DE", "de", ...).
    static QStringList systemLanguages();

    const QString& language() const { return m_language; }
    std::optional<QString> lookup(const QString& table, const QString& key) const;

private:
    using Table = QHash<QString, QString>;
    std::shared_ptr<const Table> table(const QString& name) const;

    QString m_rootDir;
    QString m_language;
    mutable std::mutex m_mutex;
    mutable std::map<QString, std::shared_ptr<const Table>> m_tables;
};

} // namespace SRVD
