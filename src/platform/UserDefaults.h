#pragma once

#include "DiskFlusher.h"
#include "Plist.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <string>

namespace platform {

// The program's settings: typed values in one property-list file
// ($XDG_CONFIG_HOME/Quenbar/Quenbar.plist). Every change is written at once,
// atomically, and reaches the disk in the background (the window's thread
// never waits for the disk); readers on any thread see the stored value. Only a missing file
// means a first run: one that cannot be read or parsed is renamed aside
// (".damaged"), and when even that fails it is never written over. A stored
// value that its Qt form would not give back to the byte (a UID, a date with
// a fraction of a millisecond, a text with a NUL or not UTF-8, a key not
// UTF-8) is not offered to readers but is written back as it was, so a change
// never loses it: the file keeps the form it was read in (binary or text, a
// new one text) unless only the other one holds every value as it is. A file
// that neither form can write back whole (a text with a NUL) is set aside
// (".damaged") before the first write, as it was.
class UserDefaults {
public:
    explicit UserDefaults(std::string filePath);

    // The defaults of the running program (the standard file).
    static UserDefaults& sharedInstance();
    static std::string standardFilePath();

    bool hasKey(const QString& key) const;
    QVariant objectForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    // Every key and its value.
    QVariantMap dictionaryRepresentation() const;

    // Store and write the file; false (with lastError) when the write failed,
    // in which case the value is still held for this run.
    bool setObject(const QString& key, const QVariant& value);
    bool setBool(const QString& key, bool value) { return setObject(key, value); }
    bool setInteger(const QString& key, qint64 value) { return setObject(key, value); }
    bool setDouble(const QString& key, double value) { return setObject(key, value); }
    bool setString(const QString& key, const QString& value) { return setObject(key, value); }
    bool removeObjectForKey(const QString& key);
    // Forgets every value and writes the empty file in place of the old one.
    bool removeAllObjects();

    // Writes each absent key with its value; present keys keep theirs.
    bool registerFactoryValues(const QVariantMap& values);

    QString lastError() const;
    // Why the file found at start-up was set aside; empty when it was read
    // (or there was none).
    QString startupProblem() const;
    const std::string& filePath() const { return m_filePath; }

private:
    bool keptHas(const QString& key) const;
    bool removeKept(const QString& key);
    bool writeLocked();
    void setAside(const QString& problem);

    std::string m_filePath;
    mutable std::mutex m_mutex;
    QVariantMap m_values;
    // The file's dictionary as read, less the values held in m_values: those
    // without an exact Qt form, under the bytes of their key.
    PlistPtr m_kept;
    bool m_binary = false;
    bool m_keptAside = false;
    QString m_lastError;
    QString m_startupProblem;
    bool m_writeRefused = false;
    DiskFlusher m_flusher;
};

} // namespace platform
