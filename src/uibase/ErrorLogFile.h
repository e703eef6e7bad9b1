#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

// One entry of the error log.
struct ErrorLogEntry {
    QString date;
    QString title;
    QString userErrorMessage;
    QString systemError;
    QString systemSpecs;
    QString id;
};

// The error log: one XML file per local day in a folder, "error_<dd>_<mm>_<yyyy>.log",
// whose root <sorvide> holds product, version, email, sys and the <errors> list.
class ErrorLogFile {
public:
    ErrorLogFile(QString folder, QString version);

    static QString fileNameForDay(const QDate& day);
    QString pathForDay(const QDate& day) const;

    // Adds the entry as the last <error> of the day's file, creating the folder
    // and the file when missing. A file that is not a log (damaged, cut short) is
    // set aside under a new name and a new one started, so later entries are
    // never lost with it. The file is replaced atomically.
    bool append(const QDate& day, const ErrorLogEntry& entry, QString* error = nullptr);

    // The day's XML text; empty when the day has no readable log.
    std::optional<QByteArray> contents(const QDate& day) const;

private:
    QByteArray newDocument(const ErrorLogEntry& entry) const;
    static bool setAside(const QString& path, QString* error);

    QString m_folder;
    QString m_version;
};
