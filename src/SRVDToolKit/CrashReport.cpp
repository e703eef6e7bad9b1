#include "CrashReport.h"

#include "NetworkReachability.h"
#include "PropertyListFile.h"
#include "StringFunctions.h"
#include "UUID.h"
#include "UrlFunctions.h"

#include "platform/Paths.h"
#include "platform/PlistVariant.h"
#include "platform/Workers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace SRVD {

namespace {

const char kReportPath[] = "/sorvide/apps-scripts/logs_reports.php";

// Guards the queue file's read-modify-write, so that no send loses another's report.
std::mutex queueMutex;
// Serialises uploads.
std::mutex uploadMutex;
std::mutex urlMutex;
// None until an entry point names one.
QUrl serviceBaseUrl;

std::string queuePath()
{
    const std::string folder = CrashReport::reportsFolder();
    return folder.empty() ? std::string() : folder + "/CrashReports.plist";
}

QVariantList readQueue(const std::string& path)
{
    const platform::PlistPtr root = readPropertyListFromFile(path.c_str(), nullptr);
    return root ? platform::plistToVariant(root.get()).toMap().value(QStringLiteral("errors")).toList()
                : QVariantList();
}

bool writeQueue(const std::string& path, const QVariantList& reports)
{
    if (reports.isEmpty())
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    const platform::PlistPtr root = platform::variantToPlist(QVariantMap{{QStringLiteral("errors"), reports}});
    return root && writePropertyListToFile(path.c_str(), root.get(), nullptr);
}

QString readDate(const QString& text)
{
    // The exception hook writes day.month.year; the signal handler the ctime text.
    QDateTime date = QDateTime::fromString(text, QStringLiteral("dd'.'MM'.'yyyy HH':'mm':'ss"));
    if (!date.isValid())
        date = QDateTime::fromString(text.simplified(), QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
    if (!date.isValid())
        date = QDateTime::currentDateTime();
    return date.toString(QStringLiteral("yyyy'-'MM'-'dd' 'HH':'mm':'ss"));
}

bool post(const QUrl& endpoint, const QByteArray& body)
{
    // Runs on a worker thread: a network manager and event loop of its own.
    QNetworkAccessManager network;
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    QNetworkReply* reply = network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool accepted = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    reply->deleteLater();
    return accepted;
}

} // namespace

CrashReport::CrashReport() : m_uuid(UUID::uniqueIdentifier().identifier()) {}

std::string CrashReport::reportsFolder()
{
    const std::string folder = platform::Paths::applicationSupportDir() + "/CrashReports";
    ::mkdir(folder.c_str(), 0700);
    struct stat status {};
    // Reports are written without following links: the folder must be ours alone.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return {};
    if ((status.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return {};
    return folder;
}

std::string CrashReport::plistHeader()
{
    static const std::string header = [] {
        const platform::PlistPtr empty(plist_new_dict());
        const std::string xml = platform::plistToXml(empty.get());
        const std::size_t dict = xml.find("<dict");
        return (dict == std::string::npos ? xml : xml.substr(0, dict)) + "<dict>\n";
    }();
    return header;
}

std::string CrashReport::xmlEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '&': escaped += "&amp;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string CrashReport::cdata(const std::string& text)
{
    std::string section = "<![CDATA[";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "]]>") == 0) {
            section += "]]]]><![CDATA[>";
            i += 2;
        } else {
            section += text[i];
        }
    }
    return section + "]]>";
}

int CrashReport::integerValue(const QString& text)
{
    int value = 0;
    for (const QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

std::optional<CrashReport> CrashReport::currentCrashReport()
{
    const std::string folder = reportsFolder();
    const std::string path = folder + "/exception.plist";
    if (folder.empty() || ::access(path.c_str(), F_OK) != 0)
        return std::nullopt;
    CrashReport report;
    const platform::PlistPtr root = readPropertyListFromFile(path.c_str(), nullptr);
    const QVariantMap values = root ? platform::plistToVariant(root.get()).toMap() : QVariantMap();
    auto text = [&values](const char* key) { return values.value(QString::fromLatin1(key)).toString(); };
    report.m_date = readDate(text("Date"));
    report.m_type = values.value(QStringLiteral("Type")).toInt();
    report.m_exception = text("Exception");
    report.m_reason = text("Reason");
    report.m_backtrace = text("Backtrace");
    report.m_callStackSymbols = text("CallStackSymbols");
    report.m_callStackReturnAddresses = text("CallStackReturnAddresses");
    report.m_userInfo = text("UserInfo");
    report.m_model = text("Model");
    report.m_signal = values.value(QStringLiteral("Signal")).toULongLong();
    report.m_appVersion = text("ApplicationVersion");
    report.m_systemVersion = text("SystemVersion");
    ::unlink(path.c_str());
    return report;
}

QVariantMap CrashReport::dictionary() const
{
    const QString title = m_type != 0 ? QStringLiteral("Exception") : QStringLiteral("Signal");
    const QString systemError =
        m_type != 0 ? QStringLiteral("Exception:            %1\nReason:               %2\n\nUser info:\n%3\n\n"
                                     "Call stack return addresses:\n%4\n\nCall stack symbols:\n%5")
                          .arg(m_exception, m_reason, m_userInfo, m_callStackReturnAddresses, m_callStackSymbols)
                    : QStringLiteral("Signal:               %1\nReason:               %2\n\nBactrace:\n%3")
                          .arg(QString::number(m_signal), m_reason, m_backtrace);
    return {
        {QStringLiteral("id"), m_uuid},
        {QStringLiteral("code"), m_type},
        {QStringLiteral("date"), m_date},
        {QStringLiteral("title"), title},
        {QStringLiteral("system_error"), systemError},
        {QStringLiteral("system_specs"),
         QStringLiteral("Device model:         %1\nSystem version:       %2\nApplication version:  %3")
             .arg(m_model, m_systemVersion, m_appVersion)},
        {QStringLiteral("user_error_message"), title},
    };
}

QString CrashReport::description() const
{
    QString text = QStringLiteral("{\n");
    const QVariantMap values = dictionary();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text += QStringLiteral("    %1 = \"%2\";\n").arg(it.key(), it.value().toString());
    return text + QLatin1Char('}');
}

void CrashReport::send() const
{
    {
        std::lock_guard lock(queueMutex);
        const std::string path = queuePath();
        if (path.empty())
            return;
        QVariantList reports = readQueue(path);
        reports.append(dictionary());
        writeQueue(path, reports);
    }
    platform::Workers::sharedInstance().start("crash report upload", [] { sendAllReports(); });
}

void CrashReport::setServiceBaseUrl(const QUrl& url)
{
    std::lock_guard lock(urlMutex);
    serviceBaseUrl = url;
}

void CrashReport::sendAllReports()
{
    std::lock_guard upload(uploadMutex);
    QUrl endpoint;
    {
        std::lock_guard lock(urlMutex);
        endpoint = serviceBaseUrl;
    }
    if (!isSendableServiceUrl(endpoint))
        return; // the queue waits for a service that may be sent to
    endpoint.setPath(endpoint.path() + QLatin1String(kReportPath));
    const auto reachability = NetworkReachability::networkReachabilityWithHostName(endpoint.host());
    if (!reachability || reachability->currentReachabilityStatus() == 0)
        return;
    const std::string path = queuePath();
    QVariantList reports;
    {
        std::lock_guard lock(queueMutex);
        if (path.empty() || ::access(path.c_str(), F_OK) != 0)
            return;
        reports = readQueue(path);
    }
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sorvide>\n"
                                 "    <product>%1</product>\n    <version>%2</version>\n    <sys>ios</sys>\n"
                                 "    <email></email>\n    <errors>\n")
                      .arg(QString::fromStdString(cdata(QCoreApplication::applicationName().toStdString())),
                           QString::fromStdString(cdata(QCoreApplication::applicationVersion().toStdString())));
    QSet<QString> sent;
    for (const QVariant& entry : reports) {
        const QVariantMap report = entry.toMap();
        sent.insert(report.value(QStringLiteral("id")).toString());
        xml += QStringLiteral("        <error>\n");
        for (auto it = report.cbegin(); it != report.cend(); ++it)
            xml += QStringLiteral("<%1>%2</%1>\n")
                       .arg(it.key(), QString::fromStdString(cdata(it.value().toString().toStdString())));
        xml += QStringLiteral("        </error>\n");
    }
    xml += QStringLiteral("    </errors>\n</Sorvide>\n");
    if (!post(endpoint, "xmlData=" + URLEncodedString(xml.toUtf8())))
        return;
    std::lock_guard lock(queueMutex);
    QVariantList remaining = readQueue(path);
    remaining.removeIf(
        [&sent](const QVariant& entry) { return sent.contains(entry.toMap().value(QStringLiteral("id")).toString()); });
    writeQueue(path, remaining);
}

} // namespace SRVD
