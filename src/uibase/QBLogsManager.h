#pragma once

#include "ErrorLogFile.h"

#include "QBiPodLog.h"
#include "platform/Exception.h"
#include "platform/RecordedSingleton.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MakerWebService;

namespace platform {
class Dispatcher;
class UserDefaults;
} // namespace platform

// The program's two logs. The error log records every exception that a user
// action or a worker catches, one XML file per day, and is sent whole to the
// maker's web service after each entry when the user allows it; it also has a
// line for each value the settings leave out of their file. The media copy
// log holds one row per item that a media copy handled and is saved as
// tab-separated text.
class QBLogsManager : public QObject, public platform::RecordedSingleton<QBLogsManager> {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // `productVersion` is the operating system's version as the log reports it;
    // `uploader` may be null (nothing is sent).
    QBLogsManager(platform::UserDefaults& defaults, platform::Dispatcher& dispatcher, MakerWebService* uploader,
                  QString logsFolder, QString version, QString productVersion, Clock now = &QDateTime::currentDateTime);
    ~QBLogsManager() override;

    // Error log; any thread. Entries are recorded one at a time, then the
    // day's log is uploaded.
    void insertQuenbarLogWithTitle(const QString& title, const platform::Exception& exeption);
    void updateWithLog(const QString& title, const platform::Exception& exeption);
    // Any thread: reads the day's log on the calling thread and has the main
    // thread send it, waiting until it is on its way.
    void sendLogs();
    QString logsFile() const;

    // "<system version>/<processor>".
    QString getSystemSpecs() const;
    // "i386" on x86 processors, "ppc" on PowerPC, "?" otherwise.
    static QString processorType();
    // The system's version from an os-release file; "" when it has none.
    static QString readProductVersion(const QString& osReleasePath = QStringLiteral("/etc/os-release"));

    // Media copy log; rows may be appended from any thread.
    void insertiPodLogWithTrack(const iPodTrackPtr& track, const QImage& image, const QString& status,
                                const QString& details);
    bool saveLogToPath(const QString& path) const;
    std::vector<std::shared_ptr<const QBiPodLog>> iPodLogsArray() const;
    void setIPodLogsArray(std::vector<std::shared_ptr<const QBiPodLog>> rows);
    int numberOfDuplicates() const;
    void setNumberOfDuplicates(int count);

private:
    ErrorLogEntry entryFor(const QString& title, const platform::Exception& exeption, const QDateTime& when) const;

    platform::UserDefaults& m_defaults;
    platform::Dispatcher& m_dispatcher;
    MakerWebService* m_uploader;
    ErrorLogFile m_file;
    QString m_productVersion;
    Clock m_now;

    // One entry at a time: each reads, changes and rewrites the day's file.
    std::mutex m_errorLogMutex;
    mutable std::mutex m_rowsMutex;
    std::vector<std::shared_ptr<const QBiPodLog>> m_iPodLogsArray;
    int m_numberOfDuplicates = 0;
};
