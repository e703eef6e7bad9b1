#pragma once

#include "MediaPlayerPreferences.h"
#include "uibase/MainWindowServices.h"

#include "platform/RecordedSingleton.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <set>

class DeviceStatusSource;
class LeftPaneControl;
class QBLogsManager;
class QBPersonalDataViewer;
class iPodHandler;

namespace platform {
class AlertPresenter;
class Dispatcher;
class SoundPlayer;
class UserDefaults;
class Workspace;
} // namespace platform

// The controller of the main window: which right-hand view is shown, the
// toolbar and menu states that follow it, search forwarding, the left pane's
// width, the loading sheet and its bar, the status line, the view that asks for
// a device, sounds and the media player's automatic-backup switch. It holds the
// window's state; the widgets mirror it through the signals below.
class QBInterfaceHandler : public QObject,
                           public platform::RecordedSingleton<QBInterfaceHandler>,
                           public MainWindowServices {
    Q_OBJECT
public:
    enum class MenuItem {
        ShowPrefs,
        UndoMove,
        GetInfo,
        NewFolder,
        AddShortCut,
        Rename,
        Delete,
        SelectAll,
        Copy,
        ShowToolBar,
        ShowLeftPane,
        Open,
        CopyToMac,
        Refresh,
        CopySelectionToPlayer,
    };

    struct Services {
        platform::UserDefaults& defaults;
        platform::Dispatcher& dispatcher;
        platform::AlertPresenter& alerts;
        platform::SoundPlayer& sounds;
        platform::Workspace& workspace;
        MediaPlayerPreferences mediaPlayer;
        QString resourcesFolder;
    };

    // The state of the loading sheet.
    struct LoadingSheet {
        bool shown = false;
        QString text;
        double value = 0;
        double maximum = 1;
        bool indeterminate = false;
        bool animating = false;
        bool stopButtonVisible = false;
    };

    // The status line under the views.
    struct StatusLine {
        QString text;
        QString freeSpace;
        bool freeSpaceVisible = false;
        bool infoButtonVisible = false;
    };

    explicit QBInterfaceHandler(Services services);

    // A text of the main window and its actions in the user's language.
    static QString localized(const char* text);

    // Collaborators that are made after the window.
    void setDeviceStatus(DeviceStatusSource* device) { m_device = device; }
    void setLeftPane(LeftPaneControl* leftPane) { m_leftPane = leftPane; }
    void setViewer(QBView view, QBPersonalDataViewer* viewer);
    void setLogs(QBLogsManager* logs) { m_logs = logs; }

    void awakeFromNib();

    // Toolbar and menus.
    static const QStringList& toolbarIdentifiers();
    const QStringList& toolbarItems() const { return m_toolbarItems; }
    bool isToolbarItemEnabled(const QString& identifier) const;
    bool isToolbarVisible() const { return m_toolbarVisible; }
    bool isMenuEnabled(MenuItem item) const;
    void showHideButtonForBrowserView();
    void setCopyButtonState();
    void showToolBar();
    void disableToolBar() override;
    void enableToolBar() override;

    // Left pane: the widgets report its width; requests come back as splitRequested.
    void setLeftPaneWidth(int width) { m_leftPaneWidth = width; }
    void collapseSplitView();
    void expandSplitView();
    void collapseSplitViewFromMenuItem(bool itemIsOn);
    static int constrainSplitPosition(int proposed, int windowWidth);
    bool shouldHideDivider() const { return m_leftPaneWidth == 0; }
    void windowWillEnterFullScreen();
    void windowDidExitFullScreen();

    void controlTextDidChange(const QString& text);
    void didSelectTabViewItem(const QString& identifier);
    void turnOffOniTunesBackup();
    bool backUpIsOff() const { return m_backUpIsOff; }

    const LoadingSheet& loadingSheet() const { return m_sheet; }
    const StatusLine& statusLine() const { return m_status; }
    bool isSpinning() const { return m_isSpinning; }
    bool connectionModalShowed() const { return m_connectionModalShowed; }
    const QString& searchText() const { return m_searchText; }

    // MainWindowServices
    void showLoading(bool showStopButton, const std::optional<QString>& text, bool indeterminate) override;
    void showLoadingOnMainThreadWithText(const std::optional<QString>& text) override;
    void hideLoading() override;
    void hideLoadingOnMainThread() override { hideLoading(); }
    bool isLoadingShown() const override { return m_sheet.shown; }
    void updateCopyIndicator(double percent, const std::optional<QString>& text) override;
    void updateCopyIndicatorNonPercent(double value) override;
    void setLoadingIndicatorTotaltems(long long count) override;
    void startSpinning() override;
    void stopSpinning() override;
    bool stopCopying() const override { return m_stopCopying; }
    void setStopCopying(bool stop) override { m_stopCopying = stop; }
    bool forRefresh() const override { return m_forRefresh; }
    void setForRefresh(bool refresh) override { m_forRefresh = refresh; }
    void setConnectStatusBox() override;
    void refreshFreeSpace() override;
    void showImageConnectDevice() override;
    void hideImageConnectDevice() override;
    void showView(QBView view) override;
    QBView currentView() const override { return m_currentView; }
    void setADeviceIsConnected(bool connected) override { m_aDeviceIsConnected = connected; }
    bool aDeviceIsConnected() const override { return m_aDeviceIsConnected; }
    void setMenuStatesForDeviceConnected() override;
    void setPrefsMenuEnabled(bool enabled) override;
    void setUndoMoveEnabled(bool enabled) override;
    void setSearchText(const QString& text) override;
    void openInputSheet(const QString& title, const QString& prompt, const QString& text) override;
    void closeInputSheet() override;
    void playSound() override;
    void playTrash() override;

Q_SIGNALS:
    void toolbarChanged();
    void menusChanged();
    void viewChanged(QBView view);
    void loadingSheetChanged();
    void statusChanged();
    void spinnerChanged(bool spinning);
    void splitRequested(int leftPaneWidth);
    void inputSheetRequested(const QString& title, const QString& prompt, const QString& text);
    void inputSheetClosed();
    void searchTextChanged(const QString& text);
    // The view that asks for a device is faded in.
    void detectionViewFadeIn();
    void resizeIndicatorShown(bool shown);

private:
    void setToolbarItemsEnabled(bool enabled);
    void setMenus(std::initializer_list<MenuItem> items, bool enabled);
    void removeToolbarItem(const QString& identifier);
    void insertToolbarItemAfter(const QString& identifier, const QString& after);
    void replaceView(QBView view);
    bool deviceConnected() const;

    Services m_services;
    DeviceStatusSource* m_device = nullptr;
    LeftPaneControl* m_leftPane = nullptr;
    QBLogsManager* m_logs = nullptr;
    std::map<QBView, QBPersonalDataViewer*> m_viewers;

    QStringList m_toolbarItems;
    std::set<QString> m_disabledToolbarItems;
    bool m_toolbarVisible = true;
    // The toolbar went with the device, for the view that asks for one.
    bool m_toolbarHiddenWithoutDevice = false;
    // Undo Move until there is a move to undo.
    std::set<MenuItem> m_disabledMenus{MenuItem::UndoMove};

    QBView m_currentView = QBView::Browser;
    QBView m_formerViewForiCloud = QBView::Browser;
    LoadingSheet m_sheet;
    StatusLine m_status;
    QString m_searchText;
    int m_leftPaneWidth = 0;
    bool m_isSpinning = false;
    bool m_connectionModalShowed = false;
    bool m_backUpIsOff = false;
    // Counts the free-space requests: an earlier one's late answer is dropped.
    unsigned m_freeSpaceRequest = 0;

    std::atomic<bool> m_stopCopying{false};
    std::atomic<bool> m_forRefresh{false};
    std::atomic<bool> m_aDeviceIsConnected{false};
};
