/*
 * Keeps an error log on disk and a media copy log in memory. An exception becomes an entry in the
 * day's file, and sendLogs then reads that file back and has the main thread post it if the user
 * allows. Copy rows gather in a vector with a duplicate count and are written out on request. Each
 * log has its own mutex, so copy rows never wait for error-log file work.
 */
#include "QBLogsManager.h"

#include "MakerWebService.h"

#include "SRVDToolKit/StringFunctions.h"
#include "SRVDToolKit/UUID.h"

#include "platform/AtomicFile.h"
#include "platform/Dispatcher.h"
#include "platform/ExportFileNames.h"
#include "platform/UserDefaults.h"

#include <QFile>

#include <sys/utsname.h>

namespace {
QString joined(const std::vector<std::string>& parts)
{
    QStringList list;
    for (const auto& part : parts)
        list << QString::fromStdString(part);
    return list.join(QLatin1Char(' '));
}

QString joinedAddresses(const std::vector<void*>& addresses)
{
    QStringList list;
    // Addresses are written as decimal numbers, separated by spaces.
    for (void* address : addresses)
        list << QString::number(reinterpret_cast<quintptr>(address));
    return list.join(QLatin1Char(' '));
}
} // namespace

QBLogsManager::QBLogsManager(platform::UserDefaults& defaults, platform::Dispatcher& dispatcher,
                             MakerWebService* uploader, QString logsFolder, QString version, QString productVersion,
                             Clock now)
    : m_defaults(defaults), m_dispatcher(dispatcher), m_uploader(uploader),
      m_file(std::move(logsFolder), std::move(version)), m_productVersion(std::move(productVersion)),
      m_now(std::move(now))
{
    // Settings problems go through the same path as caught exceptions. The callback holds `this`,
    // so the settings object must outlive this manager, whose destructor removes the callback.
    m_defaults.setProblemReporter([this](const QString& line) {
        insertQuenbarLogWithTitle(QStringLiteral("Error in settings"),
                                  platform::Exception("Settings", line.toStdString()));
    });
}

QBLogsManager::~QBLogsManager()
{
    // Without this the settings would keep calling into a destroyed object.
    m_defaults.setProblemReporter({});
}

void QBLogsManager::insertQuenbarLogWithTitle(const QString& title, const platform::Exception& exeption)
{
    updateWithLog(title, exeption);
}

ErrorLogEntry QBLogsManager::entryFor(const QString& title, const platform::Exception& exeption,
                                      const QDateTime& when) const
{
    ErrorLogEntry entry;
    entry.date = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    entry.title = title;
    const QString reason = QString::fromStdString(exeption.reason());
    const QString info = QString::fromStdString(exeption.userInfoDescription());
    const QString addresses = joinedAddresses(exeption.callStackReturnAddresses());
    if (m_productVersion.toDouble() == 0)
        entry.userErrorMessage =
            QStringLiteral("Reason :%1\n Dic:%2\n CallStacksArray:%3").arg(reason, info, addresses);
    else
        entry.userErrorMessage = QStringLiteral("Reason :%1\n Dic:%2\n CallStacksArray:%3\n CallStacksSymbols:%4")
                                     .arg(reason, info, addresses, joined(exeption.callStackSymbols()));
    entry.systemError = QString::fromStdString(exeption.name());
    entry.systemSpecs = getSystemSpecs();
    entry.id = SRVD::UUID::uniqueIdentifier().identifier();
    return entry;
}

void QBLogsManager::updateWithLog(const QString& title, const platform::Exception& exeption)
{
    try {
        std::lock_guard lock(m_errorLogMutex);
        // One clock reading serves both the file's day and the entry's time, so an entry made
        // around midnight lands in the file of its own date.
        const QDateTime now = m_now();
        m_file.append(now.date(), entryFor(title, exeption, now));
    } catch (...) {
        // The log must never add a failure of its own to the one it records.
    }
    // Called after the lock's scope has ended: sendLogs takes the same non-recursive mutex and
    // would deadlock otherwise. It also runs when the entry could not be written.
    sendLogs();
}

QString QBLogsManager::logsFile() const
{
    // Worked out from the clock at each call, so the path changes when the day does.
    return m_file.pathForDay(m_now().date());
}

void QBLogsManager::sendLogs()
{
    // Checked before the file is read, so nothing is read or encoded when it may not be sent.
    if (!m_uploader || !m_uploader->isConfigured() || !m_defaults.boolForKey(QStringLiteral("allowSendingDebugInfo")))
        return;
    try {
        std::optional<QByteArray> xml;
        {
            // The lock covers only the read. Held during postAndWait, it could deadlock with a
            // main thread that is waiting to record an error of its own.
            std::lock_guard lock(m_errorLogMutex);
            xml = m_file.contents(m_now().date());
        }
        if (!xml)
            return;
        // Encoding keeps any "&" or "=" inside the XML from splitting the form field.
        const QByteArray body = "xmlData=" + SRVD::URLEncodedString(*xml);
        // The file is read here; the main thread, which owns the network, only sends.
        MakerWebService& uploader = *m_uploader;
        // Capturing locals by reference works because this call waits until the main thread has
        // run the function.
        m_dispatcher.postAndWait([&uploader, &body] { uploader.postLogs(body); });
    } catch (...) {
    }
}

QString QBLogsManager::getSystemSpecs() const
{
    return m_productVersion + QLatin1Char('/') + processorType();
}

QString QBLogsManager::processorType()
{
    utsname names{};
    if (::uname(&names) != 0)
        return QStringLiteral("?");
    const QString machine = QString::fromLatin1(names.machine);
    // Both "x86_64" and names such as "i686" are reported as "i386"; "aarch64" matches no case and
    // ends as "?".
    if (machine == QLatin1String("x86_64") ||
        (machine.startsWith(QLatin1Char('i')) && machine.endsWith(QLatin1String("86"))))
        return QStringLiteral("i386");
    if (machine.startsWith(QLatin1String("ppc")))
        return QStringLiteral("ppc");
    return QStringLiteral("?");
}

QString QBLogsManager::readProductVersion(const QString& osReleasePath)
{
    QFile file(osReleasePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The "=" in the prefix keeps longer keys from matching, and the first matching line
        // decides.
        if (!line.startsWith(QLatin1String("VERSION_ID=")))
            continue;
        QString value = line.mid(int(qstrlen("VERSION_ID=")));
        // `"5.1"` has five characters, so the three from index 1 remain: 5.1. The size check
        // leaves a lone quote as it is.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

void QBLogsManager::insertiPodLogWithTrack(const iPodTrackPtr& track, const QImage& image, const QString& status,
                                           const QString& details)
{
    auto row = std::make_shared<QBiPodLog>();
    row->theTrack = track;
    row->statusImage = image;
    row->status = status;
    row->details = details;
    // The row is filled before locking and is stored as const, so readers holding the pointer need
    // no lock. Row and count change under one lock and stay in step.
    std::lock_guard lock(m_rowsMutex);
    m_iPodLogsArray.push_back(std::move(row));
    if (status == QLatin1String("Duplicate"))
        ++m_numberOfDuplicates;
}

bool QBLogsManager::saveLogToPath(const QString& path) const
{
    QString text;
    // Works on a copy of the row list, so copy threads can keep appending while the text is built
    // and written.
    for (const auto& row : iPodLogsArray()) {
        // A row without a track still gets its three leading columns, left empty.
        const iPodTrackObj* track = row->theTrack.get();
        QStringList fields = {track ? track->title : QString(), track ? track->artist : QString(),
                              track ? track->album : QString(), row->status, row->details};
        // One track per line and the same columns on every line, whatever the names hold.
        for (QString& field : fields)
            field = ExportFileNames::oneLine(field);
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    const QByteArray bytes = text.toUtf8();
    // The result is that of the file write, so false means the log was not saved.
    return platform::writeFileAtomically(path.toStdString(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::vector<std::shared_ptr<const QBiPodLog>> QBLogsManager::iPodLogsArray() const
{
    std::lock_guard lock(m_rowsMutex);
    return m_iPodLogsArray;
}

void QBLogsManager::setIPodLogsArray(std::vector<std::shared_ptr<const QBiPodLog>> rows)
{
    std::lock_guard lock(m_rowsMutex);
    // Replaces the rows only; the duplicate count stays until setNumberOfDuplicates is called.
    // Rows must not be null, as saveLogToPath dereferences each.
    m_iPodLogsArray = std::move(rows);
}

int QBLogsManager::numberOfDuplicates() const
{
    std::lock_guard lock(m_rowsMutex);
    return m_numberOfDuplicates;
}

void QBLogsManager::setNumberOfDuplicates(int count)
{
    std::lock_guard lock(m_rowsMutex);
    m_numberOfDuplicates = count;
}
