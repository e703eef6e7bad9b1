#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>

#include <mutex>

namespace SRVD {

// A dictionary shared by the whole process through defaultRegistry(); every
// access is locked, so any thread may use it.
class Registry {
public:
    explicit Registry(qsizetype capacity = 0);

    static Registry& defaultRegistry();

    qsizetype count() const;
    // An invalid QVariant when the key has no entry.
    QVariant objectForKey(const QString& key) const;
    void setObject(const QVariant& object, const QString& key);
    void removeObjectForKey(const QString& key);
    // The keys at the moment of the call.
    QStringList keyEnumerator() const;

private:
    mutable std::mutex m_mutex;
    QVariantHash m_dict;
};

} // namespace SRVD
