#pragma once

#include "viewers/QBPersonalDataViewer.h"
#include "viewers/ViewerExportJob.h"

#include "platform/Workers.h"
#include "platform/Workspace.h"
#include "support/WindowServices.h"

// Remembers the files opened, how, and with which applications.
class ViewerWorkspace : public platform::Workspace {
public:
    bool openURL(const QUrl&) override { return true; }
    bool openFile(const QString& path) override
    {
        opened << path;
        return true;
    }
    // Only the installed applications open files.
    bool openFileWithApplication(const QString& path, const QString& application) override
    {
        applicationsTried << application;
        if (!installed.contains(application))
            return false;
        opened << path;
        return true;
    }
    bool openFileAs(const QString& path, const QString& mimeType) override
    {
        openedAs << mimeType;
        opened << path;
        return true;
    }
    bool isApplicationRunning(const QString&) override { return false; }
    QStringList opened;
    QStringList installed;
    QStringList applicationsTried;
    QStringList openedAs;
};

// What a viewer's exports use of the program, with fakes that remember the
// sounds played and the files opened.
struct ViewerServices : testsupport::WindowServices<ViewerWorkspace> {
    using CopyQuestion = QBPersonalDataViewer::CopyQuestion;
    using CopyScope = QBPersonalDataViewer::CopyScope;

    ViewerServices() { defaults.setBool("veryFirstLaunch", false); }

    // The search field's text, handed to the viewer shown as the window does.
    void search(QBPersonalDataViewer& viewer, const QString& text)
    {
        window.searchText = text;
        viewer.searchForString(text);
    }
    // The window's Copy to Computer once the viewer's question (if any) has
    // been answered with `scope` and `folder` chosen; false when nothing was
    // collected, so no folder is asked for.
    static bool copyInto(QBPersonalDataViewer& viewer, CopyScope scope, const QString& folder)
    {
        if (!viewer.collectForCopy(scope))
            return false;
        viewer.writeCollectedToFolder(folder);
        return true;
    }

    platform::Workers workers;
    ViewerExportJob exports{{workers, dispatcher, window, alertManager, presenter, failures}};
};
