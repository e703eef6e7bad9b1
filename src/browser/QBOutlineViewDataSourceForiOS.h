#pragma once

#include "LeftPaneDeviceModel.h"
#include "LeftPaneModel.h"
#include "QBBookmarkStore.h"
#include "QBOutlineViewDataSourceProtocol.h"

#include <deque>
#include <functional>
#include <optional>

class ActionFailureReporter;
class ColumnBrowser;
class ICloudAppList;
class ICloudFolderOpener;
class MainWindowRefresh;
class MainWindowServices;
class MediaLibraryPane;
class PhotosImport;
class QBAlertManager;

namespace platform {
class Dispatcher;
class UserDefaults;
} // namespace platform

// The left pane while an iOS device is connected: the device's sections
// (product folder, media, photos, data, apps, file system, shortcuts, iCloud
// folders), what expanding and selecting them starts, the two most recent
// places for going back after a cancelled load, and the shortcuts. Main thread.
class QBOutlineViewDataSourceForiOS : public LeftPaneModel, public QBOutlineViewDataSourceProtocol {
public:
    struct Services {
        LeftPaneDeviceModel& device;
        OutlineView& view;
        ColumnBrowser& browser;
        MainWindowServices& window;
        platform::UserDefaults& defaults;
        platform::Dispatcher& dispatcher;
        QBAlertManager& alerts;
        ActionFailureReporter& failures;
        ICloudFolderOpener& iCloudOpener;
        // Writes "lastPosition" (the application delegate's savePathToPrefs).
        std::function<void()> savePathToPrefs;
        // Parts of the program that may not be there; null leaves their rows
        // empty and their calls out.
        MediaLibraryPane* media = nullptr;
        ICloudAppList* iCloud = nullptr;
        PhotosImport* photos = nullptr;
        MainWindowRefresh* refresh = nullptr;
    };

    // Reads the shortcuts from "bookmarks". The first pane made is the shared one.
    explicit QBOutlineViewDataSourceForiOS(Services services, QObject* parent = nullptr);
    ~QBOutlineViewDataSourceForiOS() override;

    // The process's pane (the media library reads its section rows); throws when none was made.
    static QBOutlineViewDataSourceForiOS& sharedInstance();

    // QBOutlineViewDataSourceProtocol
    LeftPaneModel& model() override { return *this; }
    void reloadData() override;
    void expandItem(const QString& title) override;
    QModelIndex sectionItem(LeftPaneSection section) const override { return LeftPaneModel::sectionItem(section); }
    bool isBookMark() const override { return m_isBookMark; }
    bool shouldSelectItem(const QModelIndex& item) override;
    void itemWillExpand(const QModelIndex& item) override;
    void itemWillCollapse(const QModelIndex& item) override;
    void selectionDidChange() override;

    // Rebuilds the rows of one section (after the apps or the shortcuts changed).
    void reloadSection(LeftPaneSection section);

    // Returns to the previous place after a cancelled or failed load.
    void cancelLeftPaneSelection();
    // The pane is taken down because the device went: the photos shown for it go too.
    void deviceRemoved();
    // The place of the selected row; nothing without a selection.
    std::optional<LeftPanePlace> selectedPlace() const;
    // A row selected and the place the device model opened for it.
    struct Visit {
        QBOutlineViewCell cell;
        // Set once the place was opened; the place, its root folder and app.
        bool opened = false;
        int partition = 0;
        QString rootPath;
        QString app;
    };
    // The rows last selected, newest first: at most two.
    const std::deque<Visit>& browseHistory() const { return m_browseHistory; }

    // Shortcuts. Adding records the current place (its partition and app) and
    // the kind the browser knows; failures are shown.
    const QBBookmarkStore& bookmarks() const { return m_bookmarks; }
    bool addBookMark(const QString& path, bool isDirectory, const std::optional<QString>& name);
    // Renames the shortcut of the selected row.
    void editBookMark(const QString& newName);
    void deleteBookMark(const QBBookmark::Key& key);

    // Browser rows dropped onto "Shortcuts" become shortcuts.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<LeftPaneRow> sectionChildren(LeftPaneSection section) const;
    std::vector<LeftPaneRow> appRows() const;
    std::vector<LeftPaneRow> shortcutRows() const;
    std::vector<LeftPaneRow> mediaRows() const;

    void dispatch(const QBOutlineViewCell& cell, const QModelIndex& item);
    void openPlace(const QBOutlineViewCell& cell, const QModelIndex& item);
    void showPlaylist(const QBOutlineViewCell& cell);
    void showCameraRoll(const QBOutlineViewCell& cell);
    void openShortcut(const QBOutlineViewCell& cell, const QBBookmark::Key& key);
    bool isAtShortcut(const QBBookmark& shortcut) const;
    // An alert when the shortcut's target is not on the current place, once the device has said so.
    void warnOfInvalidShortcut(const std::optional<QBBookmark>& shortcut);
    LeftPanePlace placeOf(const QBOutlineViewCell& cell, const QModelIndex& item) const;
    void recordSelection(const QBOutlineViewCell& cell);
    // The device model's place becomes that of the newest visit, unless that
    // visit was cancelled meanwhile; false then.
    bool recordPlace(const QBOutlineViewCell& cell);
    // Refuses a row whose view is not part of the program: says so, then goes back.
    void refuseUnavailable(const QBOutlineViewCell& cell);
    void saveBookmarks(const QString& alertTitle, const QString& operation);

    Services m_services;
    QBBookmarkStore m_bookmarks;
    std::deque<Visit> m_browseHistory;
    bool m_isBookMark = false;
    bool m_forCancel = false;
};
