/*
 * Prepares the folders and export requests behind opening and dragging; the files themselves are
 * written by the export job, which reports back what it wrote.
 */
#include "ViewerWidgetServices.h"

#include "platform/ExportFileNames.h"
#include "viewers/ViewerExportJob.h"

#include <QDir>
#include <QFileInfo>

QString ViewerWidgetServices::openingFolder() const
{
    const QString folder = QDir(temporaryFolder).filePath(QStringLiteral("Open"));
    // Creates missing parent folders too, and does no harm when the folder exists.
    QDir().mkpath(folder);
    return folder;
}

void ViewerWidgetServices::setDragExport(PersonalDataTableView& table, ExportRows exportRows) const
{
    // The lambda keeps a pointer to this object, so call this on the services a viewer stores, not
    // on a passing copy.
    table.setExportForDrag(
        [this, exportRows = std::move(exportRows)](const QList<int>& rows, std::function<void(QStringList)> done) {
            // Each drag gets a new folder, so its files do not meet those of an earlier one.
            exportRows(rows, ExportFileNames::newFolder(temporaryFolder, QStringLiteral("Drag")),
                       [done](const ExportReport& report) { done(report.written); });
        },
        runUntil);
}

void ViewerWidgetServices::openTemporaryText(TemporaryText text) const
{
    const QString folder = openingFolder();
    const QString path = ExportFileNames::freePath(folder, ExportFileNames::safeFileName(text.fileName));
    ViewerExportJob::Request request;
    request.folder = folder;
    // Only the name part is handed over, since the request already carries the folder.
    request.files.push_back(
        {QFileInfo(path).fileName(), std::move(text.contents), QString(), ExportFile::WhenExisting::Ask});
    request.loadingText = text.loadingText;
    request.failureTitle = text.failureTitle;
    request.operation = text.operation;
    request.translationClass = &PersonalDataTableView::staticMetaObject;
    request.playSound = false;
    request.finished = [open = std::move(text.open)](const ExportReport& report) {
        // Only what this opening wrote is opened.
        if (!report.written.isEmpty())
            open(report.written.first());
    };
    exports.start(std::move(request));
}
