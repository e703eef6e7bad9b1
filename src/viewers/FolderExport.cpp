/*
 * Runs an export file by file: each gets a name, an existing file at the target is dealt with by
 * the file's rule or the question, the contents are written, and the target lands in one of the
 * report's lists. A file that fails is noted and the run goes on; only the Stop answer ends it
 * early.
 */
#include "FolderExport.h"

#include "platform/ExportFileNames.h"

#include "platform/AtomicFile.h"
#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Copies in pieces, so a large picture never sits whole in memory.
bool copyFile(const QString& source, const QString& target, QString& error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    platform::AtomicFileWriter out(QFile::encodeName(target).toStdString());
    // If opening fails, `ok` skips the loop and the writer's own error is reported at the end, as
    // for a failed write or commit.
    bool ok = out.open();
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    while (ok) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        // A negative count is a read error, zero the end of the file. The error leaves before the
        // commit, so a partial copy does not take the target's place.
        if (read < 0) {
            error = in.errorString();
            return false;
        }
        if (read == 0)
            break;
        ok = out.write(buffer.constData(), static_cast<std::size_t>(read));
    }
    if (ok && out.commit(true))
        return true;
    error = QString::fromStdString(out.error());
    return false;
}

bool writeFile(const ExportFile& file, const QString& target, QString& error)
{
    // The file's own writer goes first, then its contents; the source path is used only when
    // neither is set.
    if (file.write)
        return file.write(target, error);
    if (!file.contents)
        return copyFile(file.sourcePath, target, error);
    const std::optional<QByteArray> bytes = file.contents();
    // Only a missing value fails. Empty bytes are written as an empty file.
    if (!bytes) {
        error = QStringLiteral("there is nothing to write");
        return false;
    }
    std::string why;
    if (platform::writeFileAtomically(QFile::encodeName(target).toStdString(), bytes->constData(),
                                      static_cast<std::size_t>(bytes->size()), &why))
        return true;
    error = QString::fromStdString(why);
    return false;
}
} // namespace

ExportReport FolderExport::run(const QString& folder, const std::vector<ExportFile>& files, const ReplaceQuestion& ask)
{
    ExportReport report;
    ExportFileNames names;
    const QDir dir(folder);
    for (const ExportFile& file : files) {
        // Taken for each file, also for a Keep file, so a later file of the same name gets a
        // number: "a.jpg", then "a (2).jpg".
        const QString name = names.uniqueName(file.name);
        QString target = dir.filePath(name);
        if (file.whenExisting == ExportFile::WhenExisting::Keep) {
            // Only where the folder has no entry of that name, as its file
            // system compares names: the same picture of several messages,
            // written earlier in the run, arrives once.
            target = dir.filePath(ExportFileNames::safeFileName(file.name));
            if (QFileInfo::exists(target)) {
                report.kept << target;
                continue;
            }
        } else if (file.whenExisting != ExportFile::WhenExisting::Replace && QFileInfo::exists(target)) {
            // The question gets the bare name, not the path. On Stop, this file and those after it
            // appear in no list.
            const ReplaceConfirmation::Answer answer = ask(name);
            if (answer == ReplaceConfirmation::Answer::Stop) {
                report.stopped = true;
                break;
            }
            if (answer == ReplaceConfirmation::Answer::Skip) {
                report.declined << target;
                continue;
            }
        }
        QString error;
        // Keep files are listed apart from the others, so a run that wrote nothing else does not
        // count as succeeded.
        if (writeFile(file, target, error))
            (file.whenExisting == ExportFile::WhenExisting::Keep ? report.alongside : report.written) << target;
        else
            report.failed << QStringLiteral("%1: %2").arg(name, error);
    }
    return report;
}
