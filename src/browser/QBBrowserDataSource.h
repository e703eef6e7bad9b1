#pragma once

#include "BrowserLocation.h"

#include <QModelIndex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class ActionFailureReporter;
class BrowserDeviceModel;
class ColumnBrowser;
class DeviceTreeModel;
class MainWindowRefresh;
class MainWindowServices;
class OutlineView;

namespace platform {
class AlertPresenter;
class Dispatcher;
class UserDefaults;
} // namespace platform

// The column browser's controller: it saves the last position a moment after
// the selection settles, restores it when a device connects, re-reads the
// device after a file action and opens files. It also tells where the user is
// (the browser's path, the left pane's row) for the last position. When the
// device stops answering a listing, it says so and offers to try again.
class QBBrowserDataSource : public QObject, public BrowserLocation {
    Q_OBJECT
public:
    struct Services {
        DeviceTreeModel& model;
        ColumnBrowser& browser;
        OutlineView& leftPane;
        BrowserDeviceModel& device;
        MainWindowServices& window;
        platform::UserDefaults& defaults;
        platform::Dispatcher& dispatcher;
        ActionFailureReporter& failures;
        platform::AlertPresenter& alerts;
        // Writes "lastPosition" (the application delegate's savePathToPrefs).
        std::function<void()> savePathToPrefs;
        // The main window's Refresh; null while the program has none.
        MainWindowRefresh* refresh = nullptr;
    };

    // The last position as "lastPosition" holds it; nothing when it is absent
    // or any of its entries has the wrong type.
    struct LastPosition {
        int partition = 0;
        QString path;
        QString app;
        bool isBookMark = false;
    };
    static std::optional<LastPosition> readLastPosition(const QVariant& stored);

    explicit QBBrowserDataSource(Services services, QObject* parent = nullptr);
    ~QBBrowserDataSource() override;

    // The browser's selection changed: the last position is saved once it has
    // stayed for 0.2 s.
    void browserSelectionDidChange();
    // Restores the last position in the left pane and the browser.
    void setInitialPath();
    // Re-reads the device after a file action {"action": "Renaming", "Deleting",
    // "MoveFiles", "CopyFilesToDevice" or "CreateFolder"}, returns to the path and,
    // after a copy or a new folder, selects the items that were selected.
    void reloadNodesAfterAction(const QVariantMap& action);
    // The browser's part of the main window's Refresh: re-reads the place and
    // returns to where the user is once it has (the path, the rows selected
    // and the keyboard's column); what is shown stays until the device has answered.
    void refreshBrowser();
    // Opens the first selected file on this computer (on a worker); folders stay.
    void openFileOnDevice();
    // Lists every folder shown again, from the place's root folder, and leaves
    // nothing selected.
    void reloadAllColumns();
    // Where a device path is shown: in each column that holds it, its row.
    struct CellInColumn {
        QModelIndex cell;
        int column = 0;
    };
    QList<CellInColumn> cellAndColumnForPath(const QString& absolutePath) const;

    // BrowserLocation
    std::optional<QString> browserPath() const override;
    std::optional<QString> selectedLeftPaneTitle() const override;
    bool isBookMark() const override;

private:
    // Lists the place's root folder again (the folders below it afresh as they
    // are shown) and goes back to `path`.
    void reloadFromRoot(const QString& path, std::function<void()> whenSet = {});
    void selectNodes(const QStringList& absolutePaths);
    // The main window's Refresh a moment after the restore chose a left-pane
    // row, for that row: not where the user chose another row meanwhile, which
    // loads what it shows itself.
    void refreshTheRestoredRow();
    // Says that the device stopped answering, once for the listings that meet
    // the silence together (those started before the user answered); Try
    // Again refreshes the browser.
    void deviceStoppedAnswering(const QModelIndex& folder, unsigned listing);

    Services m_services;
    unsigned m_saveTicket = 0;
    bool m_askingToTryAgain = false;
    // The listings started when the user last answered that alert.
    unsigned m_answeredUpTo = 0;
};
