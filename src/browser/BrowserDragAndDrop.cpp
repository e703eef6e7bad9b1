#include "BrowserDragAndDrop.h"

#include "BrowserDeviceModel.h"
#include "DeviceTreeModel.h"
#include "QBNodeInfo.h"
#include "uibase/ActionFailureReporter.h"

#include "BrowserLocation.h"
#include "device/model/ItemPaths.h"
#include "platform/Dispatcher.h"
#include "platform/PathBytes.h"
#include "platform/Workers.h"
#include "uibase/FileActionsDeviceModel.h"
#include "uibase/MainWindowServices.h"

#include <QDir>
#include <QUrl>

#include <algorithm>

namespace {
const QString kCopyingFileError = QStringLiteral("Copying File Error");
} // namespace

BrowserDragAndDrop::BrowserDragAndDrop(Services services) : m_services(std::move(services)) {}

BrowserDragAndDrop::DragContents BrowserDragAndDrop::contentsOf(const QMimeData& data, bool fromThisBrowser)
{
    DragContents contents;
    if (data.hasFormat(DeviceItemsMimeData::kMimeType)) {
        if (fromThisBrowser)
            contents.deviceItems = DeviceItemsMimeData::decode(data.data(DeviceItemsMimeData::kMimeType));
        return contents;
    }
    for (const QUrl& url : data.urls()) {
        const QString path = PathBytes::fromLocalFileUrl(url);
        if (!path.isEmpty())
            contents.localFiles << QDir::cleanPath(path);
    }
    return contents;
}

std::unique_ptr<QMimeData> BrowserDragAndDrop::dragData(int column, QList<QModelIndex> rows)
{
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<DeviceItemsMimeData::Item> items;
    for (const QModelIndex& row : rows) {
        const std::shared_ptr<QBNodeInfo> node = row.isValid() ? m_services.model.nodeInfo(row) : nullptr;
        if (node)
            items.push_back({node->absolutePath(), node->isDirectory()});
    }
    m_draggedColumn = column;
    return std::make_unique<DeviceItemsDragData>(
        std::move(items),
        [this](const QStringList& paths, std::function<void(QStringList)> done) { copyToThisComputer(paths, done); },
        m_services.runUntil);
}

BrowserDragAndDrop::DropPlan BrowserDragAndDrop::validateDrop(const Drop& drop) const
{
    const DropPlan refused;
    // That row stands for an app the device does not have: nothing goes there.
    if (m_services.location.selectedLeftPaneTitle() == QLatin1String("Nodalix") && !m_services.device.nodalixExists())
        return refused;
    const std::vector<DeviceItemsMimeData::Item>& items = drop.contents.deviceItems;
    const bool moving = !items.empty();
    if (!moving && drop.contents.localFiles.isEmpty())
        return refused;

    DropPlan plan;
    std::shared_ptr<QBNodeInfo> folder = drop.row.isValid() ? m_services.model.nodeInfo(drop.row) : nullptr;
    if (folder && folder->isDirectory()) {
        plan.row = drop.row;
    } else {
        // Beside the rows or on a file: into the column's folder, unless that
        // is where the dragged rows are, or the column's folder is gone.
        if (moving && drop.column == m_draggedColumn)
            return refused;
        if (drop.column > 0 && !drop.columnFolder.isValid())
            return refused;
        folder = m_services.model.nodeInfo(drop.columnFolder);
        if (!folder)
            return refused;
    }
    plan.folder = folder->absolutePath();
    if (!moving) {
        plan.kind = DropKind::CopyToDevice;
        plan.paths = drop.contents.localFiles;
        return plan;
    }
    bool somethingMoves = false;
    for (const DeviceItemsMimeData::Item& item : items) {
        // A folder cannot go into itself or into one of its own folders.
        if (plan.folder == item.path || plan.folder.startsWith(item.path + QLatin1Char('/')))
            return refused;
        somethingMoves = somethingMoves || parentFolderPath(item.path) != plan.folder;
        plan.paths << item.path;
    }
    if (!somethingMoves)
        return refused;
    plan.kind = DropKind::MoveOnDevice;
    return plan;
}

BrowserDragAndDrop::DropKind BrowserDragAndDrop::acceptDrop(const Drop& drop)
{
    try {
        const DropPlan plan = validateDrop(drop);
        switch (plan.kind) {
        case DropKind::Refused: break;
        case DropKind::CopyToDevice: {
            FileActionsDeviceModel& transfers = m_services.transfers;
            const QVariantMap request = FileActionsDeviceModel::transferRequest(plan.paths, plan.folder);
            m_services.workers.start("Copy To Device", [&transfers, request] { transfers.copyFilesToDevice(request); });
            break;
        }
        case DropKind::MoveOnDevice:
            m_services.dispatcher.post([this, plan] { moveItems(plan.paths, plan.folder); });
            break;
        }
        return plan.kind;
    } catch (...) {
        m_services.failures.report(kCopyingFileError, QStringLiteral("browser acceptDrop"), std::current_exception());
    }
    return DropKind::Refused;
}

void BrowserDragAndDrop::moveItems(const QStringList& paths, const QString& folder)
{
    try {
        FileActionsDeviceModel& device = m_services.transfers;
        // The device model takes the top folder as an empty text.
        device.moveFiles(paths, folder == QLatin1String("/") ? QString() : folder);
        // Undo Move puts back what moved; after a move that moved nothing there is nothing to undo.
        m_services.window.setUndoMoveEnabled(!device.undoArray().isEmpty());
    } catch (...) {
        m_services.failures.report(kCopyingFileError, QStringLiteral("browser acceptDrop"), std::current_exception());
    }
}

void BrowserDragAndDrop::copyToThisComputer(const QStringList& devicePaths,
                                            const std::function<void(QStringList)>& done)
{
    const QString operation = QStringLiteral("browser namesOfPromisedFilesDroppedAtDestination");
    try {
        const QString local = makeCopiesFolder(m_services.temporaryFolder, "drag-");
        QStringList copies;
        for (const QString& path : devicePaths)
            copies << childItemPath(local, lastPathComponent(path));
        const QVariantMap request = FileActionsDeviceModel::transferRequest(devicePaths, local);
        FileActionsDeviceModel& transfers = m_services.transfers;
        platform::Dispatcher& dispatcher = m_services.dispatcher;
        ActionFailureReporter& failures = m_services.failures;
        m_services.workers.start("Copy To Folder",
                                 [&transfers, &dispatcher, &failures, request, copies, done, operation] {
                                     bool copied = false;
                                     try {
                                         copied = transfers.copyFilesFromDevice(request);
                                     } catch (...) {
                                         failures.report(kCopyingFileError, operation, std::current_exception());
                                     }
                                     // The application asking waits for this answer, whatever happened.
                                     dispatcher.post([done, copied, copies] { done(copied ? copies : QStringList()); });
                                 });
    } catch (...) {
        m_services.failures.report(kCopyingFileError, operation, std::current_exception());
        done({});
    }
}
