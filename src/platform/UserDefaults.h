#pragma once

#include "DiskFlusher.h"
#include "Plist.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// The program's settings: typed values in one property-list file
// ($XDG_CONFIG_HOME/Quenbar/Quenbar.plist). Every change is written at once,
// atomically, and reaches the disk in the background (the window's thread
// never waits for the disk); readers on any thread see the stored value. Only a missing file
// means a first run: one that cannot be read or parsed is renamed aside
// (".damaged"), and when even that fails it is never written over; a file
// that parses is never set aside. The file keeps the form it was read in
// (binary or text, a new one text), and nothing is written that would not
// read back as it is held: a text form is well-formed XML. A stored value
// that its Qt form would not give back to the byte (a UID, a date with a
// fraction of a millisecond, a text not UTF-8, a key not UTF-8) is not
// offered to readers but written back as it was where the file's form holds
// it; where it does not (a text not UTF-8 in either form, a UID in the text
// one), and wherever a text or key holds a NUL, the value is left out of the
// file when it is next written, with a line for the error log.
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
    // in which case the value is still held for this run, or when the file's
    // form cannot hold the value as it is (or the key holds a NUL), in which
    // case it is not.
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

    // Takes each line for the error log: a value read from the file that was
    // left out when the file was written. Called outside the settings' lock,
    // on the thread that wrote; lines from before a reporter was set are
    // handed to it when it is set.
    using ProblemReporter = std::function<void(const QString& line)>;
    void setProblemReporter(ProblemReporter reporter);

    QString lastError() const;
    // Why the file found at start-up was set aside; empty when it was read
    // (or there was none).
    QString startupProblem() const;
    const std::string& filePath() const { return m_filePath; }

private:
    bool keptHas(const QString& key) const;
    bool removeKept(const QString& key);
    // Whether the file's form writes `value` under `key` so that it reads back as it is.
    bool formHolds(const std::string& key, plist_t value) const;
    bool writeLocked();
    // Runs `change` under the lock, then hands the lines it left for the
    // error log to the reporter outside it (the reporter may read settings).
    bool changeAndReport(const std::function<bool()>& change);
    void setAside(const QString& problem);

    std::string m_filePath;
    mutable std::mutex m_mutex;
    QVariantMap m_values;
    // The values read that m_values does not hold (no exact Qt form, or one
    // the file's form cannot hold), copied under the bytes of their key;
    // none holds a NUL.
    PlistPtr m_kept;
    bool m_binary = false;
    // Why values read were left out, told once the file is written without them.
    std::vector<QString> m_leftOut;
    // Lines for the error log not yet handed to the reporter.
    std::vector<QString> m_problems;
    ProblemReporter m_reporter;
    QString m_lastError;
    QString m_startupProblem;
    bool m_writeRefused = false;
    DiskFlusher m_flusher;
};

} // namespace platform
