#pragma once

#include "DeviceItemsDragData.h"
#include "DeviceItemsMimeData.h"

#include <QList>
#include <QModelIndex>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class ActionFailureReporter;
class BrowserDeviceModel;
class BrowserLocation;
class DeviceTreeModel;
class FileActionsDeviceModel;
class MainWindowServices;

namespace platform {
class Dispatcher;
class Workers;
} // namespace platform

// Drag and drop of the column browser, apart from its widgets: what a drag out
// of a column carries, and what a drop on a column means and sets off. The
// browser's rows go to the left pane's shortcuts, or as files to other
// applications, which get copies made on demand; files dropped from other
// applications are copied into the device folder under the drop; the browser's
// own rows dropped on another folder are moved there, and Undo Move puts them
// back. Main thread.
class BrowserDragAndDrop {
public:
    struct Services {
        DeviceTreeModel& model;
        BrowserDeviceModel& device;
        // The device model's moves and transfers.
        FileActionsDeviceModel& transfers;
        // The left pane's selected row.
        BrowserLocation& location;
        MainWindowServices& window;
        platform::Workers& workers;
        platform::Dispatcher& dispatcher;
        ActionFailureReporter& failures;
        // The program's private temporary folder: dragged items are copied under it.
        std::string temporaryFolder;
        DeviceItemsDragData::RunUntil runUntil;
    };

    // What a drag brings, read once when it enters a column.
    struct DragContents {
        // Rows of this browser.
        std::vector<DeviceItemsMimeData::Item> deviceItems;
        // Files and folders of this computer.
        QStringList localFiles;
    };
    // Device items count only from this browser: another window's would be
    // promises nobody here can keep.
    static DragContents contentsOf(const QMimeData& data, bool fromThisBrowser);

    // A drop at a point of a column.
    struct Drop {
        int column = 0;
        // The row under the pointer; none on the column's empty part.
        QModelIndex row;
        // The folder the column lists; none for column 0, the place's root.
        QModelIndex columnFolder;
        DragContents contents;
    };
    enum class DropKind { Refused, CopyToDevice, MoveOnDevice };
    struct DropPlan {
        DropKind kind = DropKind::Refused;
        // The folder row the drop goes into; none when it goes into the column's folder.
        QModelIndex row;
        // The target folder's device path.
        QString folder;
        // What is copied (paths of this computer) or moved (device paths).
        QStringList paths;
    };

    explicit BrowserDragAndDrop(Services services);

    // The data of a drag of these rows out of a column, in row order.
    std::unique_ptr<QMimeData> dragData(int column, QList<QModelIndex> rows);
    DropPlan validateDrop(const Drop& drop) const;
    // Starts what the drop means and tells what that is (Refused: nothing). A
    // move runs just after the drop has ended, as it may ask before replacing.
    DropKind acceptDrop(const Drop& drop);

private:
    void moveItems(const QStringList& paths, const QString& folder);
    // Copies the device items into a new folder of the temporary folder, on a worker.
    void copyToThisComputer(const QStringList& devicePaths, const std::function<void(QStringList)>& done);

    Services m_services;
    // The column of the last drag out of this browser.
    int m_draggedColumn = -1;
};
