#pragma once

#include "device/model/ReplaceConfirmation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One file of an export: a text made when the run reaches it (none: there is
// nothing to write, which fails the file), a local file copied as it is, or a
// file its own writer puts at the target.
struct ExportFile {
    enum class WhenExisting {
        Ask,     // the replace question decides
        Keep,    // an existing file, or one of the run with that name, stays, without a question
        Replace, // an existing file is replaced, without a question
    };

    // The wanted name; the run makes it safe and unique.
    QString name;
    std::function<std::optional<QByteArray>()> contents;
    QString sourcePath;
    WhenExisting whenExisting = WhenExisting::Ask;
    // Writes the file at `target`, replacing what is there only once it is
    // complete; false with `error` set when it could not.
    std::function<bool(const QString& target, QString& error)> write = {};
};

// What a run did.
struct ExportReport {
    QStringList written; // paths
    // Files copied beside the others only when their name is free (the
    // messages' pictures); they alone make no copy-ended sound.
    QStringList alongside;
    // Existing files left in place: by the user's "No", or by the file's rule.
    QStringList declined;
    QStringList kept;
    // "<name>: <reason>" of each file that could not be written.
    QStringList failed;
    // The user ended the run ("Cancel", or "No" for all).
    bool stopped = false;

    // Something was written, nothing failed and the user let the run end by
    // itself: the copy-ended sound. Files the user chose to keep do not count.
    bool succeeded() const { return !written.isEmpty() && failed.isEmpty() && !stopped; }
};

// Writes files into a folder, one after the other, each replacing an existing
// one atomically (the old file stays until the new one is complete). Any thread.
class FolderExport {
public:
    using ReplaceQuestion = std::function<ReplaceConfirmation::Answer(const QString& name)>;

    static ExportReport run(const QString& folder, const std::vector<ExportFile>& files, const ReplaceQuestion& ask);
};
