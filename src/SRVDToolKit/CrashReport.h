#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>

namespace SRVD {

// A crash report read back from "exception.plist", and the queue of reports
// waiting for upload, "CrashReports.plist"; both in the crash-report folder.
class CrashReport {
public:
    CrashReport();

    // The report a crash left behind, which is then deleted; nothing when
    // there is none.
    static std::optional<CrashReport> currentCrashReport();

    // Queues the report and starts uploading the queue on a worker thread.
    void send() const;
    // Uploads every queued report in one request; the reports are dropped from
    // the queue only once the server accepted them. Reports queued meanwhile stay.
    static void sendAllReports();

    // Where uploads go: the endpoint is this URL with the report path.
    static void setServiceBaseUrl(const QUrl& url);

    QVariantMap dictionary() const;
    QString description() const;

    int type() const { return m_type; }
    const QString& uuid() const { return m_uuid; }
    const QString& date() const { return m_date; }
    const QString& exception() const { return m_exception; }
    const QString& reason() const { return m_reason; }
    const QString& backtrace() const { return m_backtrace; }
    const QString& callStackSymbols() const { return m_callStackSymbols; }
    const QString& callStackReturnAddresses() const { return m_callStackReturnAddresses; }
    const QString& userInfo() const { return m_userInfo; }
    const QString& model() const { return m_model; }
    std::uint64_t signal() const { return m_signal; }
    const QString& appVersion() const { return m_appVersion; }
    const QString& systemVersion() const { return m_systemVersion; }

    // The private folder of both files (mode 0700, owned by the user), made on
    // first use; empty when it cannot be made safely.
    static std::string reportsFolder();
    // The XML property-list text up to the root dictionary's first entry.
    static std::string plistHeader();
    static std::string xmlEscaped(const std::string& text);
    // The text as a CDATA section, split where it holds "]]>".
    static std::string cdata(const std::string& text);
    // The leading integer of a version text, as a number's intValue reads it.
    static int integerValue(const QString& text);

private:
    int m_type = 0;
    QString m_uuid;
    QString m_date;
    QString m_exception;
    QString m_reason;
    QString m_backtrace;
    QString m_callStackSymbols;
    QString m_callStackReturnAddresses;
    QString m_userInfo;
    QString m_model;
    std::uint64_t m_signal = 0;
    QString m_appVersion;
    QString m_systemVersion;
};

} // namespace SRVD
