#pragma once

#include "FileActionsBrowser.h"
#include "browser/MainWindowRefresh.h"
#include "uibase/QBView.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ActionFailureReporter;
class FileActionsDeviceModel;
class FileActionsShortcuts;
class InfoWindowPresenter;
class MainWindowServices;
class OpenPanelPresenter;
class PhotosImport;
class QBAlertManager;
class QBPersonalDataViewer;

namespace platform {
class AlertPresenter;
class UserDefaults;
class Workers;
} // namespace platform

// The main window's actions on the items the user has selected, sent by the
// toolbar, the menus and the window's keys: Open, Refresh, Stop, Get Info, New
// Folder, Rename, Delete, Undo Move, the shortcut actions and the copies to
// this computer and to the device. Each checks the selection, asks for a
// confirmation, a name or a folder where needed, and hands the work to the
// device model, the left pane's shortcuts or the browser. Main thread; the
// deletions and transfers run on workers of their own.
class QBFileActions : public MainWindowRefresh {
public:
    struct Services {
        MainWindowServices& window;
        FileActionsBrowser& browser;
        FileActionsDeviceModel& device;
        FileActionsShortcuts& shortcuts;
        OpenPanelPresenter& openPanel;
        InfoWindowPresenter& infoWindows;
        // Confirmations.
        platform::AlertPresenter& alerts;
        // Alert panels {"title", "message"}.
        QBAlertManager& alertManager;
        ActionFailureReporter& failures;
        platform::UserDefaults& defaults;
        platform::Workers& workers;
    };

    explicit QBFileActions(Services services);
    // The photo view's import, which Copy to Computer starts there.
    void setPhotos(PhotosImport* photos) { m_photos = photos; }
    // The media view's copy: the copy wizard.
    void setMediaCopy(std::function<void()> copy) { m_mediaCopy = std::move(copy); }

    // The personal-data viewer shown in a view, none when the view has none;
    // Open and Copy to Computer act on it.
    using ViewerLookup = std::function<QBPersonalDataViewer*(QBView)>;
    void setViewers(ViewerLookup viewers) { m_viewers = std::move(viewers); }

    void openFileOnDeviceFromAllSources();
    // Refresh for the view shown.
    void refresh() override;
    // The loading sheet's Stop.
    void stopCopying();
    void getFileInfo();
    void createFolder();
    void rename();
    void addBookMark();
    void editBookMark();
    void deleteBookMark();
    void deleteFromDevice();
    void undoMove();
    void copyToMac();
    void copyToDevice();

    // The name sheet's OK with its title and name, and its Cancel.
    void endSheet(const QString& title, const QString& name);
    void cancel();

    // The prompt the name sheet shows under each of its titles.
    static QString promptForSheet(const QString& title);
    // The description of files with this extension; nothing when the desktop has none.
    static std::optional<QString> kindForExtension(const QString& extension);

private:
    template <class Action>
    void guarded(const QString& alertTitle, const QString& operation, Action action);
    void showAlert(const QString& title, const QString& message);
    void openInputSheet(const QString& title, const QString& text);
    void changeSaveLocation(const QString& title);
    void didEndSaveSheet(const QString& title, bool confirmed, const QStringList& paths);
    QStringList selectedPaths() const;
    bool isShortcutRowSelected() const;
    QBPersonalDataViewer* shownViewer() const;
    void copyFromViewer(QBPersonalDataViewer& viewer);
    void copyPhotosToMac();

    Services m_services;
    ViewerLookup m_viewers;
    PhotosImport* m_photos = nullptr;
    std::function<void()> m_mediaCopy;
};
