#pragma once

#include "PersonalDataTableView.h"

#include "viewers/FolderExport.h"

#include <QByteArray>
#include <QString>

#include <functional>

class MainWindowServices;
class ViewerExportJob;

namespace platform {
class Workspace;
}

// What the viewers' widgets use of the program, and the steps of opening and
// dragging that they share.
struct ViewerWidgetServices {
    using Finished = std::function<void(const ExportReport&)>;
    // Writes the files of some rows into a folder; `finished` gets what was written.
    using ExportRows = std::function<void(const QList<int>& rows, const QString& folder, Finished finished)>;

    ViewerExportJob& exports;
    MainWindowServices& window;
    platform::Workspace& workspace;
    // The program's private temporary folder: opened and dragged files go under it.
    QString temporaryFolder;
    PersonalDataTableView::RunUntil runUntil;

    // The folder opened records are written into.
    QString openingFolder() const;

    // Rows dragged out of `table` are written by `exportRows` into a fresh folder.
    void setDragExport(PersonalDataTableView& table, ExportRows exportRows) const;

    // Writes `contents` into the opening folder under `fileName`, or under the
    // first free numbered name beside it, behind the loading sheet; `open`
    // then gets the file's path, on the main thread, only when it was written.
    struct TemporaryText {
        QString fileName;
        std::function<QByteArray()> contents;
        QString loadingText;
        QString failureTitle;
        QString operation;
        std::function<void(const QString& path)> open;
    };
    void openTemporaryText(TemporaryText text) const;
};
