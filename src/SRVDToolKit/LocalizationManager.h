#pragma once

#include "StringsTables.h"

#include <QMetaObject>
#include <QString>

#include <map>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace SRVD {

// The one translation service. A text is looked up with the asking class and
// its English wording: in the table named after the class, then after each of
// its base classes, then in "Labels"; the English text comes back when no
// table has it. Further tables can be registered per class at four positions:
//   3 before each class table, 2 after each class table,
//   1 after the class walk, 0 after "Labels".
class LocalizationManager {
public:
    explicit LocalizationManager(std::shared_ptr<const StringsTables> tables);

    // The program's instance, over the resources' "strings" folder.
    static LocalizationManager& sharedInstance();

    void addDefaultLocalizationTable(const QString& table);
    void addLocalizationTable(const QString& table, const QMetaObject* forClass, int searchOrder = 0);

    QString localizedStringForClass(const QMetaObject* forClass, const QString& key) const;

    const StringsTables& tables() const { return *m_tables; }

private:
    using OrderTables = std::map<int, std::vector<QString>>;

    std::shared_ptr<const StringsTables> m_tables;
    mutable std::shared_mutex m_mutex;
    std::vector<QString> m_defaultTables;
    std::map<QString, OrderTables> m_registeredTables;
};

// The translation of `key` in the default table, "Localizable"; the key
// itself when it has none.
QString localizedString(const QString& key);

} // namespace SRVD
