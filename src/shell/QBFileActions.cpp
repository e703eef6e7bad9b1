/*
 * Carries out the main window's file commands: it checks the selection and the current view, tells
 * the user when they don't fit, and otherwise passes the work to the browser, the device model,
 * the shortcuts or a viewer. Commands that need a name or a folder run in two steps. The first
 * opens a sheet or panel under a title, and the second, run when it is answered, chooses the
 * action by comparing that title, so titles are keys as well as text. The selection is read again
 * in the second step. Deletions and device file copies are handed to workers with paths gathered
 * beforehand.
 */
#include "QBFileActions.h"

#include "FileActionsShortcuts.h"
#include "InfoWindowPresenter.h"
#include "QBInterfaceHandler.h"
#include "uibase/FileActionsDeviceModel.h"
#include "uibase/MainWindowServices.h"
#include "uibase/OpenPanelPresenter.h"
#include "uibase/QBAlertManager.h"

#include "browser/PhotosImport.h"
#include "device/model/ItemPaths.h"
#include "platform/AlertPresenter.h"
#include "platform/PathBytes.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "uibase/ActionFailureReporter.h"
#include "uibase/iPodHandler.h"
#include "viewers/QBPersonalDataViewer.h"

#include <QMimeDatabase>

namespace {
// The four name sheet titles are compared exactly in promptForSheet and endSheet. Whoever reports
// the end of a sheet has to pass back the same text it was opened with, or endSheet does nothing.
const QString kNewFolder = QStringLiteral("New Folder");
const QString kFileRenaming = QStringLiteral("File Renaming");
const QString kNewBookMark = QStringLiteral("New BookMark");
const QString kEditBookMark = QStringLiteral("Edit BookMark");
const QString kCopyToFolder = QStringLiteral("Copy To Folder");
const QString kCopyToDeviceTitle = QStringLiteral("Copy To Device");
// Compared with the parent title of the left pane's selected row to tell a shortcut from other
// rows.
const QString kShortcuts = QStringLiteral("Shortcuts");
const QString kDisplayAlertForDeletingItem = QStringLiteral("displayAlertForDeletingItem");
const QString kLastPositionForOpenPanel = QStringLiteral("lastPositionForOpenPanel");

// The extension as the item's name carries it; a leading dot starts no extension.
QString extensionOf(const QString& path)
{
    const QString name = lastPathComponent(path);
    const QString stem = deletingPathExtension(name);
    // For "photo.jpg" the stem is "photo", 5 characters, so the text from position 6 is "jpg". A
    // stem as long as the name means there is no extension, and the result is empty.
    return stem.size() < name.size() ? name.mid(stem.size() + 1) : QString();
}
} // namespace

QBFileActions::QBFileActions(Services services) : m_services(services) {}

// Runs the action and turns whatever it throws into a failure report under the given title, so the
// caller sees a normal return. It covers only what runs during the call: a callback that fires
// later, such as the folder panel's answer, needs a guard of its own, which is why didEndSaveSheet
// and endSheet have one.
template <class Action>
void QBFileActions::guarded(const QString& alertTitle, const QString& operation, Action action)
{
    try {
        action();
    } catch (...) {
        m_services.failures.report(alertTitle, operation, std::current_exception());
    }
}

void QBFileActions::showAlert(const QString& title, const QString& message)
{
    m_services.alertManager.showAlertWithDic({{QStringLiteral("title"), title}, {QStringLiteral("message"), message}});
}

QStringList QBFileActions::selectedPaths() const
{
    // Paths keep the order of the browser's selection, which matters to callers that take the
    // first one. They are the items' own paths, not the display form from PathBytes::shown.
    QStringList paths;
    for (const FileActionsBrowser::Node& node : m_services.browser.selectedNodes())
        paths << node.absolutePath;
    return paths;
}

QString QBFileActions::promptForSheet(const QString& title)
{
    if (title == kNewFolder)
        return QStringLiteral("Please choose a name :");
    if (title == kFileRenaming)
        return QStringLiteral("Please choose another name :");
    if (title == kNewBookMark)
        return QStringLiteral("Please choose a name for your new Shortcut :");
    if (title == kEditBookMark)
        return QStringLiteral("Please choose a new name :");
    // An unknown title gets an empty prompt rather than an error.
    return QString();
}

void QBFileActions::openInputSheet(const QString& title, const QString& text)
{
    m_services.window.openInputSheet(title, promptForSheet(title), text);
}

std::optional<QString> QBFileActions::kindForExtension(const QString& extension)
{
    if (extension.isEmpty())
        return std::nullopt;
    // The name is made up, and MatchExtension looks at the name alone, so no file is opened; the
    // real item is on the device. The default type means the extension is not known, and it is
    // turned into no value so that the caller can show its own word for it.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension,
                                                           QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty())
        return std::nullopt;
    return type.comment();
}

// ---- Open, Refresh, Stop ---------------------------------------------------------

void QBFileActions::openFileOnDeviceFromAllSources()
{
    guarded(QStringLiteral("Open File Error"), QStringLiteral("openFileOnDeviceFromAllSources"), [this] {
        if (m_services.window.currentView() == QBView::Browser)
            m_services.browser.openFileOnDevice();
        else if (QBPersonalDataViewer* viewer = shownViewer())
            viewer->openRecords();
    });
}

QBPersonalDataViewer* QBFileActions::shownViewer() const
{
    // Null when no lookup has been set or when the lookup has no viewer for the current view, so
    // callers test the result before using it.
    return m_viewers ? m_viewers(m_services.window.currentView()) : nullptr;
}

void QBFileActions::refresh()
{
    guarded(QStringLiteral("Refresh Error"), QStringLiteral("refresh"), [this] {
        // The record views share one path: the refresh flag is set first, then the selected row is
        // opened again. In the other order the row could be loaded before the flag is there to be
        // read.
        switch (m_services.window.currentView()) {
        case QBView::Browser: m_services.browser.refreshBrowser(); break;
        case QBView::Sms:
        case QBView::CallHistory:
        case QBView::AddressBook:
        case QBView::Notes:
        case QBView::VoiceMail:
        case QBView::VoiceMemo:
            // The loader of the selected row reads the flag and clears it.
            m_services.window.setForRefresh(true);
            m_services.device.connectToProperPartition();
            break;
        case QBView::IPod: iPodHandler::sharedInstance().detectiPod(); break;
        case QBView::Camera:
            if (m_photos)
                m_photos->loadPhotos();
            break;
        default: break;
        }
    });
}

void QBFileActions::stopCopying()
{
    // Two stop requests go out: a flag kept by the window and a call to the device model.
    m_services.window.setStopCopying(true);
    m_services.device.stopCopying();
}

// ---- Get Info --------------------------------------------------------------------

void QBFileActions::getFileInfo()
{
    guarded(QStringLiteral("Get File Info Error"), QStringLiteral("getFileInfo"), [this] {
        const QList<FileActionsBrowser::Node> selected = m_services.browser.selectedNodes();
        if (selected.isEmpty()) {
            showAlert(QStringLiteral("Get Info"), QStringLiteral("Please select a file or folder before to Get Info."));
            return;
        }
        // With several items selected, only the first is described.
        const FileActionsBrowser::Node& node = selected.first();
        FileActionsDeviceModel& device = m_services.device;
        InfoWindowPresenter::Info info;
        // Names and paths go through PathBytes::shown for display only. The date calls below use
        // the unchanged path, because the display form may no longer name the item on the device.
        info.nameText = PathBytes::shown(deletingPathExtension(lastPathComponent(node.absolutePath)));
        info.pathText = PathBytes::shown(node.absolutePath);
        // A date the device can't give leaves its field empty and does not stop the window from
        // opening.
        info.creationText = device.getCreationDateForFile(node.absolutePath).value_or(QString());
        info.modificationDateText = device.getModificationDateForFile(node.absolutePath).value_or(QString());
        if (node.isDirectory) {
            // A folder is a folder whatever its name ends with.
            info.kindText = QStringLiteral("Folder");
            info.iconImageName = QStringLiteral("Folder32X32");
        } else {
            // The extension serves twice: to find the kind's description and to choose the icon.
            // With no extension the kind is "Unknown" and the icon type is empty.
            const QString extension = extensionOf(node.absolutePath);
            info.kindText = kindForExtension(extension).value_or(QStringLiteral("Unknown"));
            info.iconFileType = extension;
        }
        m_services.infoWindows.showInfoWindow(info);
    });
}

// ---- the name sheet ----------------------------------------------------------------

void QBFileActions::createFolder()
{
    guarded(QStringLiteral("New Folder Error"), QStringLiteral("createFolder"), [this] {
        const QList<FileActionsBrowser::Node> selected = m_services.browser.selectedNodes();
        // The first selected item decides which alert appears. Two folders, or a folder followed
        // by a file, give the "single folder" alert; a file in first place gives the other one,
        // however many items follow. One folder or no selection passes, and endSheet then creates
        // the folder inside it or at the root.
        if (!selected.isEmpty() && selected.first().isDirectory && selected.size() > 1) {
            showAlert(kNewFolder, QStringLiteral("Please select a single folder or none if you wish to create a "
                                                 "folder at the root level."));
            return;
        }
        if (!selected.isEmpty() && !selected.first().isDirectory) {
            showAlert(QBInterfaceHandler::localized("Folder Creation Location"),
                      QBInterfaceHandler::localized("You cannot create a folder in a file, please choose a folder "
                                                    "instead or deselect everything to create a folder at the root "
                                                    "location."));
            return;
        }
        openInputSheet(kNewFolder, QString());
    });
}

void QBFileActions::rename()
{
    guarded(QStringLiteral("Rename Error"), QStringLiteral("rename"), [this] {
        const QList<FileActionsBrowser::Node> selected = m_services.browser.selectedNodes();
        if (selected.isEmpty()) {
            showAlert(QStringLiteral("Rename"), QStringLiteral("Please select a file or folder to rename."));
            return;
        }
        // The sheet starts with the full name including its extension, since what is typed
        // replaces the whole name. Shortcut names below start without the extension because they
        // are only labels.
        openInputSheet(kFileRenaming, PathBytes::shown(lastPathComponent(selected.first().absolutePath)));
    });
}

// True only for a row that sits under "Shortcuts" and carries a shortcut. Editing and deleting
// dereference the selected row and its shortcut without a further test, so they have to call this
// first.
bool QBFileActions::isShortcutRowSelected() const
{
    const std::optional<FileActionsShortcuts::Row> row = m_services.shortcuts.selectedRow();
    return row && row->parentTitle == kShortcuts && row->shortcut;
}

void QBFileActions::addBookMark()
{
    guarded(QStringLiteral("Add Shortcut"), QStringLiteral("addBookMark"), [this] {
        const QList<FileActionsBrowser::Node> selected = m_services.browser.selectedNodes();
        if (selected.isEmpty()) {
            showAlert(QStringLiteral("Add Shortcut"),
                      QStringLiteral("Please select a file or folder to add a Shortcut."));
            return;
        }
        openInputSheet(kNewBookMark,
                       PathBytes::shown(deletingPathExtension(lastPathComponent(selected.first().absolutePath))));
    });
}

void QBFileActions::editBookMark()
{
    guarded(QStringLiteral("Edit Shortcut"), QStringLiteral("editBookMark"), [this] {
        if (!isShortcutRowSelected()) {
            showAlert(QStringLiteral("Edit Shortcut"), QStringLiteral("Please select a Shortcut to edit its name."));
            return;
        }
        // Only the title is passed on. The shortcut to change is not remembered here; endSheet
        // gives the shortcuts the new name alone.
        openInputSheet(kEditBookMark, m_services.shortcuts.selectedRow()->title);
    });
}

void QBFileActions::deleteBookMark()
{
    guarded(QStringLiteral("Delete Shortcut"), QStringLiteral("deleteBookMark"), [this] {
        if (!isShortcutRowSelected()) {
            showAlert(QStringLiteral("Delete Shortcut"), QStringLiteral("You haven't selected a Shortcut to delete."));
            return;
        }
        m_services.shortcuts.deleteBookMark(*m_services.shortcuts.selectedRow()->shortcut);
    });
}

// Second half of the four name sheet commands. The title selects the branch, and the target is
// taken from the selection as it is now, not as it was when the sheet opened.
void QBFileActions::endSheet(const QString& title, const QString& name)
{
    guarded(title, QStringLiteral("endSheet"), [&] {
        // The column and the selection are both read before the sheet closes and before the device
        // changes, so the reload further down refers to the place the user was in.
        const int column = m_services.browser.selectedColumn();
        if (name.isEmpty())
            return; // the sheet stays up for a name
        // A title not handled here leaves the sheet open and changes nothing.
        if (title != kNewFolder && title != kNewBookMark && title != kEditBookMark && title != kFileRenaming)
            return;
        const QList<FileActionsBrowser::Node> selected = m_services.browser.selectedNodes();
        // The sheet goes first, so the device model's questions are not hidden behind it.
        m_services.window.closeInputSheet();
        if (title == kNewFolder) {
            // With the folder "/a/b" selected and the name "c", the folder is created in "/a/b"
            // and the browser is told to reload the selected column with the child path of the
            // two. With nothing selected the parent is the device's root path, and the column is 0
            // to match.
            const bool inSelection = !selected.isEmpty();
            const QString folder = inSelection ? selected.first().absolutePath : m_services.device.rootPath();
            m_services.device.createFolderOnDevice(folder, name);
            m_services.browser.reloadNodesAfterAction({{QStringLiteral("action"), QStringLiteral("CreateFolder")},
                                                       {QStringLiteral("column"), inSelection ? column : 0},
                                                       {QStringLiteral("path"), childItemPath(folder, name)}});
        } else if (title == kNewBookMark) {
            // If the selection has gone by the time the name is confirmed, no shortcut is added,
            // although the sheet has already closed. A rename is dropped in the same way.
            if (!selected.isEmpty())
                m_services.shortcuts.addBookMark(selected.first().absolutePath, selected.first().isDirectory, name);
        } else if (title == kEditBookMark) {
            m_services.shortcuts.editBookMark(name);
        } else if (!selected.isEmpty()) {
            // The sheet shows a name that is not UTF-8 with replacement characters:
            // left as shown, the item keeps its own name.
            const QString oldPath = selected.first().absolutePath;
            // The old name is kept in its raw form because the display form can't always be turned
            // back into it. The comparison is therefore made between display forms, and an
            // unchanged text sends the raw name to renameFile.
            const QString oldName = lastPathComponent(oldPath);
            m_services.device.renameFile(oldPath, name == PathBytes::shown(oldName) ? oldName : name);
        }
    });
}

void QBFileActions::cancel()
{
    m_services.window.closeInputSheet();
}

// ---- Delete and Undo Move ---------------------------------------------------------------

void QBFileActions::deleteFromDevice()
{
    guarded(QStringLiteral("Delete From Device"), QStringLiteral("deleteFromDevice"), [this] {
        // Only the number matters for the check and for the singular or plural wording; the paths
        // are collected at the end, after the question has been answered.
        const qsizetype count = m_services.browser.selectedNodes().size();
        if (count == 0) {
            showAlert(QStringLiteral("Items Selection"),
                      QStringLiteral("You haven't selected an item to delete, please make a selection first"));
            return;
        }
        platform::UserDefaults& defaults = m_services.defaults;
        // With the setting off, the deletion starts without a question.
        if (defaults.boolForKey(kDisplayAlertForDeletingItem)) {
            platform::AlertRequest alert;
            alert.style = platform::AlertRequest::Style::Critical;
            alert.messageText = count > 1 ? QStringLiteral("Delete items") : QStringLiteral("Delete item");
            alert.informativeText = count > 1 ? QStringLiteral("Are you sure you want to delete selected items ?")
                                              : QStringLiteral("Are you sure you want to delete selected item ?");
            alert.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
            alert.checkboxTitle = QStringLiteral("Do not show this message again");
            const platform::AlertResponse answer = m_services.alerts.runModal(alert);
            // The box counts whichever button closed the alert.
            if (answer.checkboxChecked)
                defaults.setBool(kDisplayAlertForDeletingItem, false);
            // Button 0 is "Yes"; any other answer ends the command with nothing deleted.
            if (answer.button != 0)
                return;
        }
        FileActionsDeviceModel& device = m_services.device;
        // The paths are gathered here, before the worker starts, and moved along by value, so a
        // later change of selection can't alter what is deleted. The device model is held by
        // reference and has to outlive the worker.
        m_services.workers.start("Delete", [&device, paths = selectedPaths()] { device.deleteItems(paths); });
    });
}

void QBFileActions::undoMove()
{
    guarded(QStringLiteral("Undo Move"), QStringLiteral("undoMove"), [this] {
        // Disabled before the move starts, so the command can't be chosen again while it runs. It
        // comes back only if the move is refused and there are still recorded items to put back.
        m_services.window.setUndoMoveEnabled(false);
        FileActionsDeviceModel& device = m_services.device;
        // A move the model refused (the device was busy) leaves its record: it can still be undone.
        if (!device.moveFiles(device.undoArray(), device.undoPath()))
            m_services.window.setUndoMoveEnabled(!device.undoArray().isEmpty());
    });
}

// ---- copies ------------------------------------------------------------------------------

void QBFileActions::copyToMac()
{
    guarded(QStringLiteral("Copying File Error"), QStringLiteral("copyToMac"), [this] {
        // The view decides who does the copy, and the first match wins: photos, then a record
        // viewer, then the media copy. Only the browser view gets as far as the selection check
        // below. A camera view without a photo importer falls through and ends at the browser
        // test.
        if (m_services.window.currentView() == QBView::Camera && m_photos) {
            copyPhotosToMac();
            return;
        }
        if (QBPersonalDataViewer* viewer = shownViewer()) {
            copyFromViewer(*viewer);
            return;
        }
        if (m_services.window.currentView() == QBView::IPod && m_mediaCopy) {
            m_mediaCopy();
            return;
        }
        // The other views' copies belong to parts the program does not have yet.
        if (m_services.window.currentView() != QBView::Browser)
            return;
        if (m_services.browser.selectedNodes().isEmpty()) {
            showAlert(QStringLiteral("Items Selection"),
                      QStringLiteral("You haven't selected an item to copy, please make a selection first"));
            return;
        }
        // Nothing is copied yet. This opens the folder panel, and the copy starts in
        // didEndSaveSheet when it is confirmed.
        changeSaveLocation(kCopyToFolder);
    });
}

// What to copy is asked, where the viewer asks it, and collected before the folder panel.
void QBFileActions::copyFromViewer(QBPersonalDataViewer& viewer)
{
    using Question = QBPersonalDataViewer::CopyQuestion;
    using Scope = QBPersonalDataViewer::CopyScope;
    const Question question = viewer.copyQuestion();
    // Stays as the selection when the viewer has no question to ask.
    Scope scope = Scope::Selection;
    if (question.kind != Question::Kind::None) {
        platform::AlertRequest alert;
        alert.style = platform::AlertRequest::Style::Warning;
        alert.messageText = QBInterfaceHandler::localized("Copy to Computer");
        alert.informativeText = question.informativeText;
        for (const QString& button : question.buttons)
            alert.buttons << QBInterfaceHandler::localized(button.toUtf8().constData());
        // This question has three answers by position: 0 cancels, 1 takes the selection and 2
        // takes all that is displayed. The default and escape buttons are set by the same
        // positions, so a viewer that lists its buttons in another order would get the wrong
        // scope.
        if (question.kind == Question::Kind::SelectedOrDisplayed) {
            // Return copies the selection; Escape cancels.
            alert.defaultButton = 1;
            alert.escapeButton = 0;
        }
        const int answer = m_services.alerts.runModal(alert).button;
        // Here the alert only informs, so whichever button closes it the copy ends.
        if (question.kind == Question::Kind::NothingSelected)
            return;
        if (question.kind == Question::Kind::SelectedOrDisplayed) {
            if (answer != 1 && answer != 2)
                return;
            scope = answer == 1 ? Scope::Selection : Scope::AllDisplayed;
        } else {
            // The remaining kind is a yes or no question in which button 0 agrees to copy all
            // records.
            if (answer != 0)
                return;
            scope = Scope::AllRecords;
        }
    }
    // An empty collection writes nothing, so no folder is asked for.
    if (viewer.collectForCopy(scope))
        changeSaveLocation(viewer.copyRequestTitle());
}

// Expects m_photos to be set, which copyToMac checks. The copy-all flag is stored in the importer,
// so both branches set it before the copy starts; otherwise a "copy all" from an earlier run would
// still apply when photos are selected.
void QBFileActions::copyPhotosToMac()
{
    if (m_photos->hasSelectedPhotos()) {
        m_photos->setCopyAll(false);
    } else {
        platform::AlertRequest question;
        question.style = platform::AlertRequest::Style::Informational;
        question.messageText = QStringLiteral("Copy to Computer");
        question.informativeText = QStringLiteral("No photo selected. Would you like to copy all ?");
        question.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
        if (m_services.alerts.runModal(question).button != 0)
            return;
        m_photos->setCopyAll(true);
    }
    m_photos->copySelectedPhotos();
}

void QBFileActions::copyToDevice()
{
    guarded(QStringLiteral("Copying File Error"), QStringLiteral("copyToDevice"), [this] {
        const QList<FileActionsBrowser::Node> selected = m_services.browser.selectedNodes();
        // The last selected item is tested first, so a selection that ends in a file gets the
        // "file in a file" alert even when it holds several items. Several items ending in a
        // folder get the second alert. One folder or an empty selection goes on, the latter
        // meaning the root.
        if (!selected.isEmpty() && !selected.last().isDirectory) {
            showAlert(QStringLiteral("Copy to Device"),
                      QStringLiteral("You cannot copy a file in a file, please select "
                                     "a folder or deselect everything to copy at "
                                     "the root level"));
            return;
        }
        if (selected.size() > 1) {
            showAlert(
                QStringLiteral("Copy to Device"),
                QStringLiteral("Please choose a single folder, or deselect everything to copy at the root level"));
            return;
        }
        changeSaveLocation(kCopyToDeviceTitle);
    });
}

// Opens the panel for both directions of copying. The title is shown to the user and also travels
// in the callback, where it tells didEndSaveSheet which copy was meant.
void QBFileActions::changeSaveLocation(const QString& title)
{
    OpenPanelPresenter::Request panel;
    panel.title = title;
    panel.message = title;
    panel.prompt = QStringLiteral("Save");
    panel.canCreateDirectories = true;
    panel.canChooseDirectories = true;
    // Uploads take files and folders, several at once; downloads go into one folder.
    panel.canChooseFiles = title == kCopyToDeviceTitle;
    panel.allowsMultipleSelection = title == kCopyToDeviceTitle;
    // Uploads start in the remembered folder too, although only the other copies update it.
    panel.startFolder = m_services.defaults.stringForKey(kLastPositionForOpenPanel);
    m_services.openPanel.beginSheet(
        panel, [this, title](bool confirmed, const QStringList& paths) { didEndSaveSheet(title, confirmed, paths); });
}

void QBFileActions::didEndSaveSheet(const QString& title, bool confirmed, const QStringList& paths)
{
    guarded(QStringLiteral("Copying File Error"), QStringLiteral("didEndSaveSheet"), [&] {
        // A cancelled panel and a confirmed one without paths are treated alike: no copy, and the
        // remembered folder stays.
        if (!confirmed || paths.isEmpty())
            return;
        // For an upload the chosen paths are the items to send, not a folder to save in, so they
        // are not remembered.
        if (title != kCopyToDeviceTitle)
            m_services.defaults.setString(kLastPositionForOpenPanel, paths.first());
        FileActionsDeviceModel& device = m_services.device;
        if (title == kCopyToFolder) {
            // The request names the sources first and the destination second: selected device
            // items into the chosen folder. It is built here because it reads the browser's
            // selection, and the worker gets its own copy.
            const QVariantMap request = FileActionsDeviceModel::transferRequest(selectedPaths(), paths.first());
            m_services.workers.start("Copy To Folder", [&device, request] { device.copyFilesFromDevice(request); });
        } else if (QBPersonalDataViewer* viewer = shownViewer(); viewer && title == viewer->copyRequestTitle()) {
            // Reached only if the viewer shown now has the title the panel was opened with. If the
            // user has moved to a view whose title differs, nothing is written. The records were
            // collected before the panel opened, so this step only writes them.
            viewer->writeCollectedToFolder(paths.first());
        } else if (title == kCopyToDeviceTitle) {
            // The direction is reversed: the chosen paths are the sources, and the selected folder
            // is the destination. With no selection the items go to the device's root path.
            // copyToDevice has already turned away files and multiple selections, so taking the
            // first entry is enough.
            const QStringList selected = selectedPaths();
            const QVariantMap request = FileActionsDeviceModel::transferRequest(
                paths, selected.isEmpty() ? device.rootPath() : selected.first());
            m_services.workers.start("Copy To Device", [&device, request] { device.copyFilesToDevice(request); });
        }
    });
}
