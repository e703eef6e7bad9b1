// The device model's file queries and file actions.
#include "iPhoneOsHandler.h"

#include "DeviceItemStore.h"
#include "ItemPaths.h"
#include "LocalItemStore.h"
#include "ReplaceConfirmation.h"

#include "DeviceBrowser.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"
#include "platform/PathBytes.h"
#include "platform/Paths.h"
#include "platform/Workers.h"
#include "platform/Workspace.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBLogsManager.h"

#include <QFileInfo>

namespace {
// A path as the device and this computer name it: names need not be UTF-8.
std::string bytes(const QString& path)
{
    return PathBytes::toBytes(path);
}

// Converts entry by entry in the given order; an empty list gives an empty vector.
std::vector<std::string> bytes(const QStringList& paths)
{
    std::vector<std::string> converted;
    converted.reserve(std::size_t(paths.size()));
    for (const QString& path : paths)
        converted.push_back(bytes(path));
    return converted;
}

// A text of the session's to show (sizes, names of the device, errors).
QString text(const std::string& utf8Text)
{
    // Decodes the text as UTF-8. Item names read from the device go through PathBytes::toText
    // instead, since decoding them here could lose bytes that are not valid UTF-8, and the name
    // could then not be turned back into the device's path.
    return QString::fromStdString(utf8Text);
}
} // namespace

// ---- queries -------------------------------------------------------------------

QStringList iPhoneOsHandler::getFileListing(const QString& path)
{
    std::vector<std::string> names;
    QStringList listing;
    if (m_session->getDirectoryListing(bytes(path), names))
        for (const std::string& name : names)
            listing << PathBytes::toText(name);
    return listing;
}

bool iPhoneOsHandler::isSymbolicLink(const QString& path)
{
    return m_session->getItemKind(bytes(path)) == 2;
}

bool iPhoneOsHandler::fileExists(const QString& path)
{
    return m_session->fileExists(bytes(path));
}

QString iPhoneOsHandler::getFileSize(const QString& path)
{
    // The session sums a folder's files itself.
    return text(formatSize(m_session->getFileSize(bytes(path))));
}

std::optional<QString> iPhoneOsHandler::getCreationDateForFile(const QString& path)
{
    return getFormattedDate(m_session->getCreationDate(bytes(path)), true);
}

std::optional<QString> iPhoneOsHandler::getModificationDateForFile(const QString& path)
{
    return getFormattedDate(m_session->getModificationDate(bytes(path)), true);
}

QString iPhoneOsHandler::getPartitionSize() const
{
    return QStringLiteral("Free Space %1").arg(text(formatSize(m_session->getFreeSpace())));
}

void iPhoneOsHandler::readPartitionSize(std::function<void(const QString&)> done)
{
    // The session is asked on a worker and the finished text is handed back through the
    // dispatcher, so the caller returns at once and done runs later. The model is captured by
    // pointer and must outlive both steps.
    m_services.workers.start("free space", [this, done = std::move(done)] {
        const QString size = getPartitionSize();
        m_dispatcher.post([done, size] { done(size); });
    });
}

QString iPhoneOsHandler::getDeviceModel() const
{
    return text(m_session->getModelName());
}

QString iPhoneOsHandler::getDeviceName() const
{
    return text(m_session->getDeviceName());
}

QString iPhoneOsHandler::getDeviceSerial() const
{
    return text(m_session->getSerialNumber());
}

bool iPhoneOsHandler::createFolder(const QString& path)
{
    return m_session->createDirectory(bytes(path));
}

bool iPhoneOsHandler::deleteItemsFromDevice(const QString& path)
{
    return m_session->removePath(bytes(path));
}

void iPhoneOsHandler::stopCopying()
{
    // No turn is taken here: runCopyPlan holds its turn for the whole copy, so a wait for one
    // would end after the copy this call is meant to stop.
    m_session->stopCopying();
}

// ---- actions on the main thread -------------------------------------------------

bool iPhoneOsHandler::rejectItemName(const QString& name, const QString& title)
{
    // True means rejected, with the alert already shown, so the callers simply return false. They
    // ask before building a path from the name: one with a slash, such as "a/b", would point into
    // another folder.
    if (isUsableItemName(name))
        return false;
    showAlert(title, QStringLiteral("The name \"%1\" cannot be used: a name cannot be empty, \".\" or \"..\", and "
                                    "cannot contain \"/\".")
                         .arg(name));
    return true;
}

bool iPhoneOsHandler::renameFile(const QString& oldPath, const QString& newName)
{
    const QString title = QStringLiteral("Rename File or Folder");
    if (rejectItemName(newName, title))
        return false;
    const QString newPath = childItemPath(parentFolderPath(oldPath), newName);
    // The unchanged name counts as a success without asking the device. Otherwise renaming
    // /Books/a.txt to "a.txt" would find the item itself at the new path and report that the name
    // is taken.
    bool renamed = newPath == oldPath;
    QString why;
    if (!renamed) {
        // The turn lives in this block, so the session is free again before the browser reloads
        // and before an alert waits for the user. If no turn can be had, the rename ends here with
        // nothing reloaded.
        SessionTurn turn;
        if (!takeActionTurn(turn, title))
            return false;
        // A rename over an existing item would silently destroy it.
        if (m_session->isDirectory(bytes(newPath)) || m_session->fileExists(bytes(newPath)))
            why = QStringLiteral("An item named \"%1\" already exists here.").arg(newName);
        else if (!(renamed = m_session->renamePath(bytes(oldPath), bytes(newPath))))
            why = getLatestErrorMessage();
    }
    m_services.browser.reloadNodesAfterAction({{QStringLiteral("action"), QStringLiteral("Renaming")},
                                               {QStringLiteral("newName"), deletingPathExtension(newName)}});
    if (!renamed)
        showAlert(title, why);
    return renamed;
}

bool iPhoneOsHandler::createFolderOnDevice(const QString& folder, const QString& name)
{
    const QString title = QStringLiteral("New Folder");
    if (rejectItemName(name, title))
        return false;
    const QString path = childItemPath(folder, name);
    SessionTurn turn;
    if (!takeActionTurn(turn, title))
        return false;
    // A folder is looked for if no file was found, so at most one of the two flags is set and the
    // question below can name the right kind. The turn is held from these checks to the creation,
    // question included, so no other holder of a turn can change the item in between.
    const bool fileThere = m_session->fileExists(bytes(path));
    const bool folderThere = !fileThere && m_session->isDirectory(bytes(path));
    if (fileThere || folderThere) {
        platform::AlertRequest alert;
        alert.style = platform::AlertRequest::Style::Critical;
        alert.messageText = translated("Confirm File Replace");
        alert.informativeText =
            fileThere ? translated("A file with the same name already exists, would you like to replace it ? ")
                      : translated("A folder with the same name already exists, would you like to replace it ? ");
        alert.buttons = {translated("No"), translated("Yes")};
        // Buttons are counted from 0 in the order given, so 1 is "Yes"; any other answer leaves
        // the existing item alone.
        if (m_services.alerts.runModal(alert).button != 1)
            return false;
    }
    // With nothing in the way the removal is skipped. With an item there, a failed removal ends
    // the expression, so no folder is created over what could not be removed.
    const bool created = (!(fileThere || folderThere) || m_session->removePath(bytes(path))) &&
                         m_session->createDirectory(bytes(path));
    // The error is read while the turn is still held, because the next holder's calls could change
    // what the latest error is. The turn is then released before the alert, which may stay open
    // for long.
    const QString why = getLatestErrorMessage();
    turn.unlock();
    if (!created)
        showAlert(title, why);
    return created;
}

// Works in two passes under one turn: the first asks about conflicts and collects the moves, the
// second carries them out. Stopping at any question therefore leaves every item where it was.
bool iPhoneOsHandler::moveFiles(QStringList paths, const QString& folder)
{
    SessionTurn turn;
    if (!takeActionTurn(turn, QStringLiteral("Move on Device")))
        return false;
    // Cleared after the turn is granted, so a move refused because the session is busy keeps the
    // earlier undo, while one that is stopped or turns out empty leaves nothing to undo.
    m_undoArray.clear();
    struct Move {
        QString source;
        QString destination;
        bool replace;
    };
    std::vector<Move> moves;
    ReplaceConfirmation confirmation(m_services.alerts, m_dispatcher, ReplaceConfirmation::Operation::Move,
                                     paths.size() > 1, &staticMetaObject);
    for (const QString& source : paths) {
        const QString name = lastPathComponent(source);
        const QString destination = childItemPath(folder, name);
        if (destination == source)
            continue; // already there
        const bool folderThere = m_session->isDirectory(bytes(destination));
        if (!folderThere && !m_session->fileExists(bytes(destination))) {
            moves.push_back({source, destination, false});
            continue;
        }
        switch (confirmation.ask(name, folderThere)) {
        case ReplaceConfirmation::Answer::Replace: moves.push_back({source, destination, true}); break;
        case ReplaceConfirmation::Answer::Skip: break;
        case ReplaceConfirmation::Answer::Stop: return false;
        }
    }
    if (moves.empty())
        return false;

    QStringList moved;
    QString lastMovedSource;
    DeviceItemStore store(*m_session);
    // A failed move does not end the loop; the remaining ones are still tried, and moved records
    // just the destinations that were reached.
    for (const Move& move : moves) {
        // A replaced item is given up only once the moved one has taken its place.
        const bool done = move.replace ? ItemSwap::replace(store, bytes(move.source), bytes(move.destination))
                                       : m_session->renamePath(bytes(move.source), bytes(move.destination));
        if (done) {
            moved << move.destination;
            lastMovedSource = move.source;
        }
    }
    const QString why = getLatestErrorMessage();
    turn.unlock();
    // Compared with the planned moves, not with the paths given. Of five paths with one already in
    // place and one skipped, three are planned, and three moved count as all.
    const bool allMoved = moved.size() == qsizetype(moves.size());
    if (!allMoved)
        showAlert(QStringLiteral("Move on Device"), why);
    // Undo puts back only what actually moved.
    m_undoArray = moved;
    // One source folder is kept for the whole batch, that of the last item moved. If nothing
    // moved, the old value stays beside an empty undo list.
    if (!moved.isEmpty())
        m_undoPath = parentFolderPath(lastMovedSource);
    m_services.browser.reloadNodesAfterAction({{QStringLiteral("action"), QStringLiteral("MoveFiles")},
                                               {QStringLiteral("fileNamesMoved"), moved},
                                               {QStringLiteral("fileNamesUnmoved"), paths}});
    if (allMoved)
        m_services.window.playSound();
    return allMoved;
}

// ---- worker bodies -------------------------------------------------------------

bool iPhoneOsHandler::deleteItems(const QStringList& paths)
{
    try {
        bool deleted = false;
        QString error;
        {
            SessionTurn turn = takeSessionTurn();
            deleted = m_session->deleteItems(bytes(paths));
            error = getLatestErrorMessage();
        }
        // Posted, so the result can reach the caller before the browser has reloaded. The reload
        // is asked for whatever the result; the sound and the free space follow a success alone.
        m_dispatcher.post([this, deleted] {
            m_services.browser.reloadNodesAfterAction({{QStringLiteral("action"), QStringLiteral("Deleting")}});
            if (deleted) {
                m_services.window.playTrash();
                m_services.window.refreshFreeSpace();
            }
        });
        if (!deleted)
            showAlert(QStringLiteral("Delete From Device"), error);
        return deleted;
    } catch (...) {
        m_failures.report(QStringLiteral("Delete From Device"), QStringLiteral("deleteItems"),
                          std::current_exception());
        return false;
    }
}

// What a transfer copies where. A confirmed replacement is first copied under
// a staging name beside the item it replaces, and takes its place only once
// the whole batch is complete.
struct iPhoneOsHandler::CopyPlan {
    // The destinations' side, which holds the staging names while the plan lives.
    std::unique_ptr<ItemSwap::ItemStore> store;
    // The two lists run in step, and paths with them: sources[i] is copied to destinations[i], and
    // paths[i] is where it ends up. For a free destination the last two are the same path; for a
    // replacement destinations[i] is the staging path instead.
    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    // Staging path -> the path it replaces.
    std::vector<std::pair<std::string, std::string>> staged;
    // Every final destination.
    QStringList paths;
};

// Settles all questions before anything is copied. No value means the user stopped or an item
// could not be planned, the latter with its alert already shown; a plan without sources means that
// nothing was given or all was skipped. The caller ends quietly on both.
std::optional<iPhoneOsHandler::CopyPlan> iPhoneOsHandler::planCopy(const QVariantMap& request, bool toDevice,
                                                                   const QString& alertTitle)
{
    const QStringList sources = request.value(QStringLiteral("Array")).toStringList();
    const QString folder = request.value(QStringLiteral("Path")).toString();
    ReplaceConfirmation confirmation(m_services.alerts, m_dispatcher, ReplaceConfirmation::Operation::Copy,
                                     sources.size() > 1, &staticMetaObject);
    CopyPlan plan;
    if (toDevice)
        plan.store = std::make_unique<DeviceItemStore>(*m_session);
    else
        plan.store = std::make_unique<LocalItemStore>();
    ItemSwap::ItemStore& destinations = *plan.store;
    for (const QString& source : sources) {
        const QString name = lastPathComponent(source);
        if (!isUsableItemName(name)) {
            showAlert(alertTitle,
                      QStringLiteral("Error, (%1) has no name it can be copied under.").arg(PathBytes::shown(source)));
            return std::nullopt;
        }
        const QString destination = childItemPath(folder, name);
        std::string target = bytes(destination);
        if (destinations.exists(target)) {
            switch (confirmation.ask(name, destinations.isFolder(target))) {
            // Continues the loop over the sources, so a skipped item enters none of the lists and
            // they stay in step.
            case ReplaceConfirmation::Answer::Skip: continue;
            case ReplaceConfirmation::Answer::Stop: return std::nullopt;
            case ReplaceConfirmation::Answer::Replace:
                // From here target is the staging path while destination keeps the final one. For
                // /Books/a.txt already there, the copy goes to the staging path and the pair
                // (staging path, /Books/a.txt) is noted for the swap.
                target = destinations.stagingPath(target);
                if (target.empty()) {
                    showAlert(alertTitle, text(destinations.errorText()));
                    return std::nullopt;
                }
                plan.staged.emplace_back(target, bytes(destination));
                break;
            }
        }
        plan.sources.push_back(bytes(source));
        plan.destinations.push_back(target);
        plan.paths << destination;
    }
    return plan;
}

// Holds one turn for the copy, the swaps and the clean-up, so no other turn gets between a
// finished copy and the replacement of the old items. On false, why holds the error text, which is
// empty for a copy the user stopped.
bool iPhoneOsHandler::runCopyPlan(const CopyPlan& plan, bool toDevice, QString& why)
{
    SessionTurn turn = takeSessionTurn();
    ItemSwap::ItemStore& destinations = *plan.store;
    const bool copied = toDevice ? m_session->copyItemsToDevice(plan.sources, plan.destinations)
                                 : m_session->copyItemsFromDevice(plan.sources, plan.destinations);
    if (!copied) {
        // A failed or stopped copy leaves every replaced item as it was.
        why = getLatestErrorMessage();
        if (!toDevice && m_session->lastBatchReach().diskFull)
            why += whatArrived(plan, m_session->lastBatchReach());
        // A batch that ended early may not have reached every staging path, hence the check before
        // each removal.
        for (const auto& [staging, original] : plan.staged)
            if (destinations.exists(staging))
                destinations.remove(staging);
        return false;
    }
    bool replaced = true;
    // Reached with all items copied. A swap that fails does not hold back the later ones; the
    // result is then false and why tells of the last failure.
    for (const auto& [staging, original] : plan.staged)
        if (!ItemSwap::replace(destinations, staging, original)) {
            // Read before the removal, which works through the same store and could change its
            // error text.
            why = text(destinations.errorText());
            destinations.remove(staging);
            replaced = false;
        }
    return replaced;
}

// The items copied whole before the disk filled, as much of the folder it
// filled in as arrived, and the items not copied. A replacement takes its
// place only once every item is copied, so none did: what it was to replace
// is there unchanged. Nothing to add for a single item of which nothing arrived.
QString iPhoneOsHandler::whatArrived(const CopyPlan& plan, const iOSDevice::BatchReach& reach)
{
    QStringList arrived;
    QStringList notCopied;
    // The index is matched against the reach, which counts in plan order. With itemsCopied 2,
    // filesCopied 5 and filesInItem 12, items 0 and 1 are listed as arrived, item 2 as "5 of its
    // 12 files", and items from 3 on as not copied. A staged item is sorted out first, so it
    // counts as not copied even with an index below 2.
    for (std::size_t i = 0; i < plan.destinations.size(); ++i) {
        const QString& path = plan.paths[qsizetype(i)];
        const QString name = PathBytes::shown(lastPathComponent(path));
        if (plan.destinations[i] != bytes(path))
            notCopied << QStringLiteral("%1 (the one already there is unchanged)").arg(name);
        else if (i < reach.itemsCopied)
            arrived << name;
        else if (i == reach.itemsCopied && reach.filesCopied > 0 && reach.filesInItem > 0)
            arrived
                << QStringLiteral("%1 (%2 of its %3 files)").arg(name).arg(reach.filesCopied).arg(reach.filesInItem);
        else if (i == reach.itemsCopied && reach.filesCopied > 0)
            arrived << QStringLiteral("%1 (%2 of its files)").arg(name).arg(reach.filesCopied);
        else
            notCopied << name;
    }
    if (arrived.isEmpty() && plan.destinations.size() < 2)
        return {};
    QString listing = arrived.isEmpty() ? QStringLiteral("\n\nNothing was copied before it filled.")
                                        : QStringLiteral("\n\nCopied before it filled:\n") + arrived.join('\n');
    if (!notCopied.isEmpty())
        listing += QStringLiteral("\n\nNot copied:\n") + notCopied.join('\n');
    return listing;
}

bool iPhoneOsHandler::copyFilesToDevice(const QVariantMap& request)
{
    return transferFiles(request, true);
}

bool iPhoneOsHandler::copyFilesFromDevice(const QVariantMap& request)
{
    return transferFiles(request, false);
}

// Shared body of both copy directions. Questions come first, then the loading message, the copy
// and one closing interface step; an exception ends here as a reported failure and false.
bool iPhoneOsHandler::transferFiles(const QVariantMap& request, bool toDevice)
{
    struct Texts {
        const char* alertTitle;
        const char* failureTitle;
        const char* operation;
    };
    static const Texts toDeviceTexts{"Copy to Device", "There was an Copying File(s).", "copyFilesToDevice"};
    // Titled as the action is named here.
    static const Texts toMacTexts{"Copy to Computer", "There was an Error Copying File(s).", "copyFilesFromDevice"};
    const Texts& texts = toDevice ? toDeviceTexts : toMacTexts;
    try {
        const QString alertTitle = QString::fromLatin1(texts.alertTitle);
        const std::optional<CopyPlan> plan = planCopy(request, toDevice, alertTitle);
        if (!plan || plan->sources.empty())
            return false;
        m_dispatcher.post(
            [this] { m_services.window.showLoading(true, QStringLiteral("Copying, please wait..."), false); });
        QString error;
        const bool copied = runCopyPlan(*plan, toDevice, error);
        // The paths are copied into the step because the plan may be gone by the time it runs. The
        // message is hidden and the device's listing reloaded after a failure too, since a batch
        // that ended early can have copied some items.
        m_dispatcher.post([this, toDevice, copied, paths = plan->paths] {
            m_services.window.hideLoading();
            // The browser and the free space show the device's side only.
            if (toDevice)
                m_services.browser.reloadNodesAfterAction(
                    {{QStringLiteral("action"), QStringLiteral("CopyFilesToDevice")},
                     {QStringLiteral("paths"), paths}});
            if (copied && toDevice)
                m_services.window.refreshFreeSpace();
            if (copied)
                m_services.window.playSound();
        });
        // A stopped copy has no error text and is not reported.
        if (!copied && !error.isEmpty())
            showAlert(alertTitle, error);
        return copied;
    } catch (...) {
        m_failures.report(QString::fromLatin1(texts.failureTitle), QString::fromLatin1(texts.operation),
                          std::current_exception());
        return false;
    }
}

bool iPhoneOsHandler::openFile(const QString& path)
{
    try {
        const QString title = QStringLiteral("Open File");
        const QString name = lastPathComponent(path);
        // Each opening gets a folder of its own, so the file keeps its name
        // and never lands on an earlier copy another application has open.
        const std::string folder = isUsableItemName(name) ? makePrivateFolder(m_settings.temporaryFolder, "open-")
                                                          : std::string();
        // An empty folder text stands for either an unusable name or a private folder that could
        // not be made; both get the same alert.
        if (folder.empty()) {
            showAlert(
                title,
                QStringLiteral("Error, (%1) cannot be copied to the temporary folder.").arg(PathBytes::shown(path)));
            return false;
        }
        const QString local = childItemPath(text(folder), name);
        bool copied = false;
        QString why;
        {
            SessionTurn turn = takeSessionTurn();
            copied = m_session->copyFromDevice(bytes(path), bytes(local), 0);
            why = getLatestErrorMessage();
        }
        if (!copied) {
            showAlert(title, why);
            return false;
        }
        // The true returned below means that the file was copied. Whether an application opens it
        // is found out later, in this posted step, which shows its own alert.
        m_dispatcher.post([this, local, title] {
            if (!m_services.workspace.openFile(local))
                showAlert(title, QStringLiteral("No application could open (%1).").arg(PathBytes::shown(local)));
        });
        return true;
    } catch (...) {
        m_failures.report(QStringLiteral("There was an Error Opening File."), QStringLiteral("openFile"),
                          std::current_exception());
        return false;
    }
}

QVariantMap iPhoneOsHandler::copyTrackToTempFolder(const iPodTrackPtr& track)
{
    // Info is the local path on success and the error text otherwise, so a reader must look at
    // Success first.
    const auto answer = [](bool success, const QString& info) {
        return QVariantMap{{QStringLiteral("Success"), success ? 1 : 0}, {QStringLiteral("Info"), info}};
    };
    // A null track takes the same way out as a folder that could not be made: both leave folder
    // empty and give one error.
    const std::string folder = track ? makePrivateFolder(m_settings.temporaryFolder, "track-") : std::string();
    if (folder.empty())
        return answer(false, QStringLiteral("Error, the track cannot be copied to the temporary folder."));
    // The copy has a fixed name and keeps just the text after the last dot: a track path ending in
    // song.one.mp3 gives Track.mp3. The new folder keeps two such copies from colliding.
    const QString local = text(folder) + QStringLiteral("/Track.") + QFileInfo(track->path).suffix();
    SessionTurn turn = takeSessionTurn();
    if (!m_session->copyFromDevice(bytes(track->path), bytes(local), 0))
        return answer(false, getLatestErrorMessage());
    return answer(true, local);
}

bool iPhoneOsHandler::simpleCopyIphoneFile(const iPodTrackPtr& track, const QString& macPath, bool replace)
{
    if (!track)
        return false;
    bool copied = false;
    QString why;
    {
        SessionTurn turn = takeSessionTurn();
        // A batch keeps what appears under a destination taken as free.
        copied = replace ? m_session->copyFromDevice(bytes(track->path), bytes(macPath), 0)
                         : m_session->copyItemsFromDevice({bytes(track->path)}, {bytes(macPath)});
        why = getLatestErrorMessage();
    }
    // The failure goes to the log with its track rather than to an alert; the caller learns of it
    // from the result.
    if (!copied)
        m_services.logs.insertiPodLogWithTrack(
            track, QImage(QString::fromStdString(platform::Paths::resource("images/statusError.png"))),
            QStringLiteral("Error"), why);
    return copied;
}
