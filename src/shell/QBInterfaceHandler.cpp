#include "QBInterfaceHandler.h"

#include "uibase/DeviceStatusSource.h"
#include "uibase/LeftPaneControl.h"
#include "uibase/QBLogsManager.h"

#include "SRVDToolKit/LocalizationManager.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"
#include "platform/SoundPlayer.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "uibase/iPodHandler.h"
#include "viewers/QBPersonalDataViewer.h"

#include <QPointer>

#include <algorithm>
#include <set>

namespace {
using MenuItem = QBInterfaceHandler::MenuItem;

const QString kCopyToDevice = QStringLiteral("CopyToDevice");
const QString kCreateFolder = QStringLiteral("CreateFolder");
const QString kDelete = QStringLiteral("Delete");
const QString kCopyToComputer = QStringLiteral("CopyToComputer");
const QString kRefresh = QStringLiteral("Refresh");
const QString kSearch = QStringLiteral("Search");

constexpr int kNoDeviceViewAfterMs = 1000;
constexpr int kHelpAfterMs = 500;
constexpr int kToolbarStatesAfterMs = 300;
constexpr int kOpenLeftPaneWidth = 200;
constexpr int kMinLeftPaneWidth = 150;
constexpr int kMinRightViewWidth = 400;

const QString kNoDeviceStatus = QStringLiteral("Looking for iPhone, iPod or iPad... Please plug it in !");
const QString kNoFreeSpace = QStringLiteral("Free Space : N/A");
} // namespace

QBInterfaceHandler::QBInterfaceHandler(Services services)
    : m_services(std::move(services)), m_toolbarItems(toolbarIdentifiers())
{
}

QString QBInterfaceHandler::localized(const char* text)
{
    return SRVD::LocalizationManager::sharedInstance().localizedStringForClass(&staticMetaObject,
                                                                               QString::fromUtf8(text));
}

const QStringList& QBInterfaceHandler::toolbarIdentifiers()
{
    static const QStringList identifiers = {kRefresh,
                                            kCopyToComputer,
                                            kCopyToDevice,
                                            kCreateFolder,
                                            kDelete,
                                            QStringLiteral("Help"),
                                            QStringLiteral("NSToolbarFlexibleSpaceItem"),
                                            kSearch};
    return identifiers;
}

void QBInterfaceHandler::setViewer(QBView view, QBPersonalDataViewer* viewer)
{
    m_viewers[view] = viewer;
}

bool QBInterfaceHandler::deviceConnected() const
{
    return m_device && m_device->isDeviceConnected();
}

void QBInterfaceHandler::awakeFromNib()
{
    m_services.dispatcher.after(kNoDeviceViewAfterMs, [this] { showImageConnectDevice(); });
    m_currentView = QBView::Browser;
    setConnectStatusBox();
    setMenus({MenuItem::Copy}, true);

    // The media player's own switch, as its preferences hold it. An earlier
    // installation may have kept it under another key.
    const std::optional<QVariantMap> preferences = m_services.mediaPlayer.read();
    platform::UserDefaults& defaults = m_services.defaults;
    const bool earlierKey = defaults.hasKey(QStringLiteral("plistBackedUp")) &&
                            !defaults.hasKey(QStringLiteral("corrected"));
    m_backUpIsOff = preferences && preferences
                                       ->value(earlierKey ? QStringLiteral("DeviceBackupsDisabled")
                                                          : QStringLiteral("AutomaticDeviceBackupsDisabled"))
                                       .toBool();
    if (!defaults.hasKey(QStringLiteral("plistBackedUp"))) {
        m_services.mediaPlayer.makeBackupCopy(); // a failed copy only loses the safety copy
        defaults.setBool(QStringLiteral("plistBackedUp"), true);
    }
    showToolBar();
}

bool QBInterfaceHandler::isToolbarItemEnabled(const QString& identifier) const
{
    return m_toolbarItems.contains(identifier) && !m_disabledToolbarItems.count(identifier);
}

bool QBInterfaceHandler::isMenuEnabled(MenuItem item) const
{
    return !m_disabledMenus.count(item);
}

void QBInterfaceHandler::setToolbarItemsEnabled(bool enabled)
{
    if (enabled)
        m_disabledToolbarItems.clear();
    else
        m_disabledToolbarItems = std::set<QString>(toolbarIdentifiers().begin(), toolbarIdentifiers().end());
}

void QBInterfaceHandler::setMenus(std::initializer_list<MenuItem> items, bool enabled)
{
    for (MenuItem item : items) {
        if (enabled)
            m_disabledMenus.erase(item);
        else
            m_disabledMenus.insert(item);
    }
    Q_EMIT menusChanged();
}

void QBInterfaceHandler::removeToolbarItem(const QString& identifier)
{
    m_toolbarItems.removeAll(identifier);
}

void QBInterfaceHandler::insertToolbarItemAfter(const QString& identifier, const QString& after)
{
    if (m_toolbarItems.contains(identifier))
        return;
    m_toolbarItems.insert(m_toolbarItems.indexOf(after) + 1, identifier);
}

void QBInterfaceHandler::showHideButtonForBrowserView()
{
    try {
        const QBView view = m_currentView;
        if (view == QBView::Help) {
            setToolbarItemsEnabled(false);
            Q_EMIT toolbarChanged();
            return;
        }
        setToolbarItemsEnabled(true);
        const std::initializer_list<MenuItem> placeMenus = {MenuItem::GetInfo, MenuItem::NewFolder,
                                                            MenuItem::AddShortCut, MenuItem::Rename, MenuItem::Delete};
        switch (view) {
        case QBView::Browser:
            insertToolbarItemAfter(kCopyToDevice, kCopyToComputer);
            insertToolbarItemAfter(kCreateFolder, kCopyToDevice);
            insertToolbarItemAfter(kDelete, kCreateFolder);
            setMenus(placeMenus, true);
            setMenus({MenuItem::SelectAll}, true);
            m_disabledToolbarItems.insert(kSearch);
            break;
        case QBView::Sms:
        case QBView::CallHistory:
        case QBView::VoiceMail:
        case QBView::VoiceMemo:
        case QBView::AddressBook:
        case QBView::Notes:
        case QBView::IPod:
        case QBView::Camera:
            for (const QString& identifier : {kDelete, kCreateFolder, kCopyToDevice})
                removeToolbarItem(identifier);
            setMenus(placeMenus, false);
            setMenus({MenuItem::SelectAll}, true);
            if (view == QBView::Camera)
                m_disabledToolbarItems.insert(kSearch);
            break;
        default: break;
        }
        setCopyButtonState();
        m_disabledToolbarItems.erase(kRefresh);
        m_disabledToolbarItems.erase(kCopyToComputer);
        iPodHandler::sharedInstance().enableiPodBrowserViewMenu(view == QBView::IPod);
        Q_EMIT toolbarChanged();
    } catch (...) {
        if (m_logs)
            m_logs->insertQuenbarLogWithTitle(QStringLiteral("Error in showHideButtonForBrowserView"),
                                              platform::Exception::fromCurrent(std::current_exception()));
    }
}

void QBInterfaceHandler::setCopyButtonState()
{
    // Every personal-data viewer copies its selected records as text.
    static const std::set<QBView> copyable = {QBView::Browser,   QBView::Sms,       QBView::CallHistory,
                                              QBView::VoiceMail, QBView::VoiceMemo, QBView::AddressBook,
                                              QBView::Notes};
    setMenus({MenuItem::Copy}, copyable.count(m_currentView) > 0);
}

void QBInterfaceHandler::setMenuStatesForDeviceConnected()
{
    setMenus({MenuItem::GetInfo, MenuItem::NewFolder, MenuItem::AddShortCut, MenuItem::Rename, MenuItem::SelectAll,
              MenuItem::Copy, MenuItem::ShowLeftPane, MenuItem::ShowToolBar, MenuItem::Delete, MenuItem::Refresh,
              MenuItem::CopyToMac, MenuItem::Open},
             m_aDeviceIsConnected);
    // Undo Move waits for a move: a device that comes brings none to undo, one that goes takes its own.
    if (!m_aDeviceIsConnected)
        setMenus({MenuItem::UndoMove}, false);
}

void QBInterfaceHandler::setUndoMoveEnabled(bool enabled)
{
    setMenus({MenuItem::UndoMove}, enabled);
}

void QBInterfaceHandler::showToolBar()
{
    const bool wanted = m_services.defaults.boolForKey(QStringLiteral("showToolBar"));
    if (m_toolbarVisible == wanted)
        return;
    m_toolbarVisible = wanted;
    Q_EMIT toolbarChanged();
}

void QBInterfaceHandler::disableToolBar()
{
    if (m_leftPane)
        m_leftPane->setRowsEnabled(false);
    setToolbarItemsEnabled(false);
    Q_EMIT toolbarChanged();
}

void QBInterfaceHandler::enableToolBar()
{
    if (m_leftPane)
        m_leftPane->setRowsEnabled(true);
    showHideButtonForBrowserView();
}

void QBInterfaceHandler::collapseSplitView()
{
    if (m_leftPaneWidth > 0)
        Q_EMIT splitRequested(0);
}

void QBInterfaceHandler::expandSplitView()
{
    if (m_leftPaneWidth == 0)
        Q_EMIT splitRequested(kOpenLeftPaneWidth);
}

void QBInterfaceHandler::collapseSplitViewFromMenuItem(bool itemIsOn)
{
    if (itemIsOn)
        collapseSplitView();
    else
        expandSplitView();
}

int QBInterfaceHandler::constrainSplitPosition(int proposed, int windowWidth)
{
    // At least the minimum for the pane; a window too narrow for both gets the minimum.
    const int maximum = std::max(kMinLeftPaneWidth, windowWidth - kMinRightViewWidth);
    return std::clamp(proposed, kMinLeftPaneWidth, maximum);
}

void QBInterfaceHandler::windowWillEnterFullScreen()
{
    m_services.defaults.setBool(QStringLiteral("showToolBar"), true);
}

void QBInterfaceHandler::windowDidExitFullScreen()
{
    showToolBar();
}

void QBInterfaceHandler::controlTextDidChange(const QString& text)
{
    m_searchText = text;
    const auto viewer = m_viewers.find(m_currentView);
    if (viewer != m_viewers.end()) {
        if (viewer->second)
            viewer->second->searchForString(text);
        return;
    }
    switch (m_currentView) {
    case QBView::AddressBook:
    case QBView::Sms:
    case QBView::CallHistory:
    case QBView::VoiceMail:
    case QBView::VoiceMemo:
    case QBView::Notes: return; // a viewer that is not built yet has nothing to filter
    default: iPodHandler::sharedInstance().searchForString(text);
    }
}

void QBInterfaceHandler::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged(text);
}

void QBInterfaceHandler::didSelectTabViewItem(const QString& identifier)
{
    if (identifier == QLatin1String("iCloud")) {
        m_formerViewForiCloud = m_currentView;
        showView(QBView::ICloudBrowser);
    } else {
        showView(m_formerViewForiCloud);
    }
}

void QBInterfaceHandler::turnOffOniTunesBackup()
{
    platform::UserDefaults& defaults = m_services.defaults;
    const QString key = QStringLiteral("turnOffiTunesAutoBackup");
    if (m_backUpIsOff == defaults.boolForKey(key))
        return;
    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Style::Warning;
    alert.buttons = {localized("OK")};
    if (m_services.workspace.isApplicationRunning(QStringLiteral("iTunes"))) {
        alert.messageText = QStringLiteral("iTunes is running");
        alert.informativeText = QStringLiteral(
            "Please quit iTunes before enabling or disabling the autobackup feature.");
        m_services.alerts.runModal(alert);
        defaults.setBool(key, m_backUpIsOff);
        return;
    }
    QString error;
    if (!m_services.mediaPlayer.setAutomaticDeviceBackupsDisabled(!m_backUpIsOff, &error)) {
        // The switch keeps showing the player's real state.
        alert.messageText = QStringLiteral("iTunes Backup");
        alert.informativeText = QStringLiteral("The automatic backup feature could not be changed. %1").arg(error);
        m_services.alerts.runModal(alert);
        defaults.setBool(key, m_backUpIsOff);
        return;
    }
    m_backUpIsOff = !m_backUpIsOff;
}

void QBInterfaceHandler::playSound()
{
    m_services.sounds.play((m_services.resourcesFolder + QStringLiteral("/Sounds/CopyEnded.wav")).toStdString());
}

void QBInterfaceHandler::playTrash()
{
    m_services.sounds.play((m_services.resourcesFolder + QStringLiteral("/Sounds/EmptyTrash.wav")).toStdString());
}

void QBInterfaceHandler::replaceView(QBView view)
{
    m_currentView = view;
    Q_EMIT viewChanged(view);
}

void QBInterfaceHandler::showView(QBView view)
{
    platform::UserDefaults& defaults = m_services.defaults;
    if (defaults.boolForKey(QStringLiteral("veryFirstLaunch"))) {
        // The very first view a new user sees is the help page.
        m_services.dispatcher.after(kHelpAfterMs, [this] { showView(QBView::Help); });
        defaults.setBool(QStringLiteral("veryFirstLaunch"), false);
        return;
    }
    if (view == QBView::Help && m_leftPane)
        m_leftPane->deselectAll();
    replaceView(view);
    // Without a device the toolbar goes with the view that asks for one; a
    // view that shows something, such as a viewer with the records of the
    // last backup, has it back.
    if (m_toolbarHiddenWithoutDevice && view != QBView::DetectionAlert) {
        m_toolbarHiddenWithoutDevice = false;
        setMenus({MenuItem::ShowToolBar}, true);
        showToolBar();
    }
    m_services.dispatcher.after(kToolbarStatesAfterMs, [this] { showHideButtonForBrowserView(); });
}

void QBInterfaceHandler::setPrefsMenuEnabled(bool enabled)
{
    setMenus({MenuItem::ShowPrefs}, enabled);
}

// Loading sheet, indicators and status.

void QBInterfaceHandler::showLoading(bool showStopButton, const std::optional<QString>& text, bool indeterminate)
{
    m_sheet.indeterminate = indeterminate;
    setMenus({MenuItem::ShowPrefs}, false);
    if (text)
        m_sheet.text = *text;
    m_sheet.value = 0;
    m_sheet.maximum = 1;
    if (showStopButton)
        m_sheet.stopButtonVisible = true;
    if (indeterminate)
        m_sheet.animating = true;
    m_sheet.shown = true;
    Q_EMIT loadingSheetChanged();
}

void QBInterfaceHandler::showLoadingOnMainThreadWithText(const std::optional<QString>& text)
{
    m_sheet.text = text.value_or(QString());
    m_sheet.indeterminate = true;
    m_sheet.animating = true;
    m_sheet.shown = true;
    Q_EMIT loadingSheetChanged();
}

void QBInterfaceHandler::hideLoading()
{
    if (!m_sheet.shown)
        return;
    setMenus({MenuItem::ShowPrefs}, true);
    m_sheet.value = 0;
    m_sheet.text.clear();
    m_sheet.animating = false;
    m_sheet.shown = false;
    m_sheet.stopButtonVisible = false;
    Q_EMIT loadingSheetChanged();
}

void QBInterfaceHandler::updateCopyIndicator(double percent, const std::optional<QString>& text)
{
    if (iPodHandler::sharedInstance().currentlyLoading())
        return;
    if (text && !text->isEmpty())
        m_sheet.text = *text;
    m_sheet.value = std::clamp(percent, 0.0, 100.0) / 100.0;
    Q_EMIT loadingSheetChanged();
}

void QBInterfaceHandler::updateCopyIndicatorNonPercent(double value)
{
    m_sheet.value = value;
    Q_EMIT loadingSheetChanged();
}

void QBInterfaceHandler::setLoadingIndicatorTotaltems(long long count)
{
    m_sheet.value = 0;
    m_sheet.maximum = double(count);
    Q_EMIT loadingSheetChanged();
}

void QBInterfaceHandler::startSpinning()
{
    m_isSpinning = true;
    Q_EMIT spinnerChanged(true);
}

void QBInterfaceHandler::stopSpinning()
{
    m_isSpinning = false;
    Q_EMIT spinnerChanged(false);
}

void QBInterfaceHandler::setConnectStatusBox()
{
    const bool connected = deviceConnected();
    m_status.text = connected ? QStringLiteral("%1 Connected").arg(m_device->getDeviceName()) : kNoDeviceStatus;
    // Inside an app's container the last known free space stays up.
    if (connected && m_device->rootPartition() != 3)
        refreshFreeSpace();
    else
        ++m_freeSpaceRequest; // an answer still on its way is of another place or device
    if (m_status.freeSpace.isEmpty())
        m_status.freeSpace = kNoFreeSpace;
    m_status.freeSpaceVisible = connected;
    m_status.infoButtonVisible = connected;
    Q_EMIT statusChanged();
}

void QBInterfaceHandler::refreshFreeSpace()
{
    if (!m_device)
        return;
    // The device answers on a worker; only the latest request's answer is shown.
    const unsigned request = ++m_freeSpaceRequest;
    m_device->readPartitionSize([handler = QPointer<QBInterfaceHandler>(this), request](const QString& size) {
        if (!handler || handler->m_freeSpaceRequest != request)
            return;
        handler->m_status.freeSpace = size;
        Q_EMIT handler->statusChanged();
    });
}

void QBInterfaceHandler::showImageConnectDevice()
{
    if (deviceConnected() || iPodHandler::sharedInstance().doesARegularIpodExists() || m_aDeviceIsConnected)
        return;
    setMenuStatesForDeviceConnected();
    // Without a device no place action can act, hidden toolbar or not.
    setToolbarItemsEnabled(false);
    m_disabledToolbarItems.erase(QStringLiteral("Help"));
    m_toolbarVisible = false;
    m_toolbarHiddenWithoutDevice = true;
    Q_EMIT toolbarChanged();
    m_connectionModalShowed = true;
    replaceView(QBView::DetectionAlert);
    if (m_leftPane)
        m_leftPane->installNoDeviceDataSource();
    Q_EMIT detectionViewFadeIn();
}

void QBInterfaceHandler::hideImageConnectDevice()
{
    if (!m_connectionModalShowed)
        return;
    m_toolbarVisible = true;
    m_toolbarHiddenWithoutDevice = false;
    showHideButtonForBrowserView();
    Q_EMIT resizeIndicatorShown(true);
    // The row restored when a device came back may open no view of its own
    // (the media group, a place no row names): the browser then shows the
    // device's place rather than the request to connect one.
    if (m_currentView == QBView::DetectionAlert && deviceConnected())
        showView(QBView::Browser);
}

void QBInterfaceHandler::openInputSheet(const QString& title, const QString& prompt, const QString& text)
{
    Q_EMIT inputSheetRequested(title, prompt, text);
}

void QBInterfaceHandler::closeInputSheet()
{
    Q_EMIT inputSheetClosed();
}
