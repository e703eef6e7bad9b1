#pragma once

#include "viewers/ViewerExportJob.h"

#include "platform/Workers.h"
#include "platform/Workspace.h"
#include "support/ShellServices.h"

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
struct ViewerServices : testsupport::ShellServices<ViewerWorkspace> {
    ViewerServices() { defaults.setBool("veryFirstLaunch", false); }

    platform::Workers workers;
    ViewerExportJob exports{{workers, dispatcher, window, alertManager, presenter, failures}};
};
