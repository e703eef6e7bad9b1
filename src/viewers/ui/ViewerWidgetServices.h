#pragma once

#include "PersonalDataTableView.h"

#include <QString>

class MainWindowServices;
class ViewerExportJob;

namespace platform {
class Workspace;
}

// What a viewer's widget uses of the program.
struct ViewerWidgetServices {
    ViewerExportJob& exports;
    MainWindowServices& window;
    platform::Workspace& workspace;
    // The program's private temporary folder: opened and dragged files go under it.
    QString temporaryFolder;
    PersonalDataTableView::RunUntil runUntil;
};
