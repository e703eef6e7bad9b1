// The device model's places: the left pane's selected row becomes the current place.
#include "iPhoneOsHandler.h"

#include "InformationPages.h"
#include "ItemPaths.h"
#include "PersonalDataLoaders.h"

#include "DeviceBrowser.h"
#include "DeviceLeftPane.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "platform/Workspace.h"
#include "uibase/MainWindowServices.h"

#include <QFileInfo>

namespace {
const QString kFileSystem = QStringLiteral("File System");
const QString kConnectAsMobile = QStringLiteral("Connect as Mobile");
const QString kConnectToApp = QStringLiteral("Connect to App");
} // namespace

// A row of "Data" and what opening it does.
struct iPhoneOsHandler::DataPlace {
    const char* title;
    QBPartition partition;
    bool PersonalDataCollections::*loaded;
    void (PersonalDataLoaders::*load)();
    QBView view;
};

void iPhoneOsHandler::connectToProperPartition()
{
    try {
        connectToProperPartition(m_services.leftPane.selectedRow());
    } catch (...) {
        logException(QStringLiteral("connectToProperPartition"));
    }
}

void iPhoneOsHandler::connectToProperPartition(const std::optional<DeviceLeftPane::Row>& row)
{
    try {
        // No selection opens the media partition.
        const bool titled = row && !row->title.isEmpty();
        const QString title = titled ? row->title : QStringLiteral("Media");
        const QString section = titled ? row->section : kFileSystem;
        m_services.pages.showPromoWebView(false, QUrl());
        const Switch outcome = switchPlace(section, title, titled ? row->shortcut : std::nullopt);
        if (outcome == Switch::Refused) {
            // The place shown stays, with the connection it had.
            restoreConnection();
            m_services.leftPane.cancelLeftPaneSelection();
        }
        if (outcome != Switch::Done)
            return;
        // The data rows and the camera roll show views of their own.
        if (!isPersonalDataPartition(m_rootPartition) && m_rootPartition != QBPartitionCameraRoll) {
            m_services.window.showView(QBView::Browser);
            m_services.window.refreshFreeSpace();
            m_services.browser.resetRootNodeInfo();
        }
        m_fullyLoaded = true;
    } catch (...) {
        logException(QStringLiteral("connectToProperPartition"));
    }
}

void iPhoneOsHandler::returnToPlace(int partition, const QString& rootPath, const QString& bundleIdentifier)
{
    try {
        m_rootPartition = partition;
        m_rootPath = rootPath;
        if (partition == QBPartitionApp)
            m_currentApp = bundleIdentifier;
        restoreConnection();
    } catch (...) {
        logException(QStringLiteral("returnToPlace"));
    }
}

void iPhoneOsHandler::restoreConnection()
{
    if (!m_isDeviceConnected || !isFilePartition(m_rootPartition))
        return;
    const bool root = m_rootPartition == QBPartitionRoot;
    const bool app = m_rootPartition == QBPartitionApp;
    const auto connected = [&] {
        if (!m_session->isAFCOpen())
            return false;
        if (root)
            return m_session->isOnRootPartition();
        if (app)
            return !m_session->isOnRootPartition() && !m_session->isOnMediaPartition();
        return m_session->isOnMediaPartition();
    };
    if (connected())
        return;
    const QString title = root ? QStringLiteral("Connect as Root") : app ? kConnectToApp : kConnectAsMobile;
    // A worker using the connection now has said so already.
    SessionTurn turn(m_sessionTurn, std::try_to_lock);
    if (!turn.owns_lock())
        return;
    if (root)
        m_session->connectToRootPartition();
    else if (app)
        m_session->connectToApp(m_currentApp.toStdString());
    else
        m_session->connectToMediaPartition();
    if (connected())
        return;
    const QString why = getLatestErrorMessage();
    turn.unlock();
    showAlert(title, QStringLiteral("The place shown could not be opened again. Select it in the left pane to try "
                                    "again.\n%1")
                         .arg(why));
}

// Rows are told apart by their group and title together: an app named "Notes"
// is an app, a shortcut named "Media" is a shortcut.
iPhoneOsHandler::Switch iPhoneOsHandler::switchPlace(const QString& section, const QString& title,
                                                     const std::optional<DeviceLeftPane::BookMark>& shortcut)
{
    static const DataPlace dataPlaces[] = {
        {"Messages", QBPartitionMessages, &PersonalDataCollections::smsDbLoaded, &PersonalDataLoaders::loadSmsDatabase,
         QBView::Sms},
        {"Call History", QBPartitionCallHistory, &PersonalDataCollections::callHistoryLoaded,
         &PersonalDataLoaders::loadCallHistoryDatabase, QBView::CallHistory},
        {"Voice Memos", QBPartitionVoiceMemos, &PersonalDataCollections::voiceMemoLoaded,
         &PersonalDataLoaders::loadVoiceMemoDatabase, QBView::VoiceMemo},
        {"Voicemail", QBPartitionVoicemail, &PersonalDataCollections::voiceMailLoaded,
         &PersonalDataLoaders::loadVoiceMailDatabase, QBView::VoiceMail},
        {"Contacts", QBPartitionContacts, &PersonalDataCollections::addressBookLoaded,
         &PersonalDataLoaders::loadAddressBookDatabase, QBView::AddressBook},
        {"Notes", QBPartitionNotes, &PersonalDataCollections::notesLoaded, &PersonalDataLoaders::loadNotesDatabase,
         QBView::Notes},
    };
    const auto done = [](bool switched) { return switched ? Switch::Done : Switch::Refused; };
    if (section == QLatin1String("Data")) {
        for (const DataPlace& place : dataPlaces)
            if (title == QLatin1String(place.title))
                return openDataPlace(place);
        return Switch::Done;
    }

    if (section == kFileSystem && title == QLatin1String("Media")) {
        if (!confirmPartitionSwitch(false))
            return Switch::Refused;
        return done(openMediaPlace(QStringLiteral("/")));
    }
    if (section == kFileSystem && title == QLatin1String("Camera Roll"))
        return done(openMediaPlace(QStringLiteral("/DCIM")));
    if (section.isEmpty() && title == QLatin1String("USB Key"))
        return openProductFolder();
    if (section == kFileSystem && title == QLatin1String("Root")) {
        if (!confirmPartitionSwitch(true) || !connectRoot())
            return Switch::Refused;
        m_rootPath = QStringLiteral("/");
        m_rootPartition = QBPartitionRoot;
        return Switch::Done;
    }
    if (section == QLatin1String("Photos") && title == QLatin1String("Photo Library")) {
        if (m_session->getIOSMajorVersion() < 5) {
            offerCompanionPhotoApplication();
            return Switch::Refused;
        }
        return done(openMediaPlace(QStringLiteral("/PhotoData/Sync")));
    }
    if (section.isEmpty() && title == QLatin1String("Music & Video"))
        return Switch::Nothing; // the left pane shows the media view itself
    if (section == QLatin1String("Apps")) {
        if (title == QLatin1String("Nodalix") && !m_nodalixExists) {
            showCompanionPage(QStringLiteral("About Nodalix"));
            return Switch::Refused;
        }
        SessionTurn turn;
        if (!connectApp(turn, m_appsDic.value(title)))
            return Switch::Refused;
        m_showRootForApp = m_services.defaults.boolForKey(QStringLiteral("showRootForApps"));
        m_rootPath = m_showRootForApp ? QStringLiteral("/") : QStringLiteral("/Documents");
        m_rootPartition = QBPartitionApp;
        return Switch::Done;
    }
    if (section == QLatin1String("Shortcuts"))
        return openShortcut(shortcut);
    return Switch::Done;
}

iPhoneOsHandler::Switch iPhoneOsHandler::openDataPlace(const DataPlace& place)
{
    const QString noun = QString::fromLatin1(place.title);
    const bool loaded = personalData().*place.loaded;
    m_rootPartition = place.partition;
    if (loaded && !m_services.window.forRefresh()) {
        m_dispatcher.post([this, view = place.view] { m_services.window.showView(view); });
        return Switch::Done;
    }
    QString text;
    if (loaded)
        text = QStringLiteral("Refreshing %1, please wait...").arg(noun);
    else if (m_session->backupExists(std::string(), std::string()))
        text = QStringLiteral("Loading %1, please wait...").arg(noun);
    else
        text = QStringLiteral("Loading %1, please wait...\nIt's the first time you are loading your data, it may take "
                              "a while.")
                   .arg(noun);
    m_services.window.showLoading(false, text, true);
    m_services.workers.start(place.title, [this, load = place.load] { (m_services.loaders.*load)(); });
    return Switch::Done;
}

iPhoneOsHandler::Switch iPhoneOsHandler::openProductFolder()
{
    SessionTurn turn;
    if (!connectMedia(turn))
        return Switch::Refused;
    if (!m_session->isDirectory("/Quenbar") && m_session->isDirectory("/DCIM/Quenbar")) {
        // A declined migration: its question comes back, rather than a new
        // empty folder that would leave the old one's files behind for good.
        turn.unlock();
        if (migrateToQuenbar4() || !connectMedia(turn) || !m_session->isDirectory("/Quenbar"))
            return Switch::Refused;
    }
    if (!m_session->isDirectory("/Quenbar") && !m_session->createDirectory("/Quenbar")) {
        connectionFailed(turn, kConnectAsMobile);
        return Switch::Refused;
    }
    if (!m_services.defaults.boolForKey(QStringLiteral("quenbarFolderCreated")))
        createQuenbarFolder();
    m_rootPath = QStringLiteral("/Quenbar");
    m_rootPartition = QBPartitionQuenbarFolder;
    return Switch::Done;
}

// The warning before the media partition or the root file system; true when
// the switch may go on.
bool iPhoneOsHandler::confirmPartitionSwitch(bool root)
{
    if (!m_services.defaults.boolForKey(QStringLiteral("showAlertForMediaPartition")))
        return true;
    // Confirmed when it was opened.
    if (m_rootPartition == (root ? QBPartitionRoot : QBPartitionMedia) && m_rootPath == QLatin1String("/"))
        return true;
    const bool modal = m_services.pages.isModalWindowUp();
    if (root && modal)
        return false;
    if (!root && !m_isDeviceConnected)
        return false;
    if (!root && modal)
        return true;

    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Style::Critical;
    alert.messageText = root ? QStringLiteral("Root Partition") : QStringLiteral("Media Partition");
    alert.informativeText =
        root ? QStringLiteral("Do you know what you are doing?\nChanges in this partition should be made with great "
                              "care and should be only performed by developers or advanced users.")
             : QStringLiteral("Do you know what you are doing?\nChanges in this partition should be made with great "
                              "care and should be only performed by advanced users.");
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    alert.checkboxTitle = QStringLiteral("Do not show this message again");
    const platform::AlertResponse response = m_services.alerts.runModal(alert);
    if (response.checkboxChecked)
        m_services.defaults.setBool(QStringLiteral("showAlertForMediaPartition"), false);
    return response.button == 0;
}

bool iPhoneOsHandler::connectionFailed(SessionTurn& turn, const QString& title)
{
    const QString why = getLatestErrorMessage();
    turn.unlock();
    showAlert(title, why);
    return false;
}

bool iPhoneOsHandler::connectMedia(SessionTurn& turn)
{
    if (!turn.owns_lock() && !takeActionTurn(turn, kConnectAsMobile))
        return false;
    return m_session->connectToMediaPartition() || connectionFailed(turn, kConnectAsMobile);
}

bool iPhoneOsHandler::connectApp(SessionTurn& turn, const QString& bundleIdentifier)
{
    if (!takeActionTurn(turn, kConnectToApp))
        return false;
    if (!m_session->connectToApp(bundleIdentifier.toStdString()))
        return connectionFailed(turn, kConnectToApp);
    m_currentApp = bundleIdentifier;
    return true;
}

bool iPhoneOsHandler::openMediaPlace(const QString& rootPath)
{
    SessionTurn turn;
    if (!connectMedia(turn))
        return false;
    m_rootPath = rootPath;
    m_rootPartition = QBPartitionMedia;
    return true;
}

// The session falls back to the media partition when the device gives no
// root access: that device is never shown as "Root".
bool iPhoneOsHandler::connectRoot()
{
    SessionTurn turn;
    if (!takeActionTurn(turn, QStringLiteral("Connect as Root")))
        return false;
    if (m_session->connectToRootPartition() && m_session->isOnRootPartition())
        return true;
    turn.unlock();
    showAlert(QStringLiteral("Connect as Root"),
              QStringLiteral("This device does not give access to its root file system."));
    return false;
}

// The shortcut of the selected row itself: two shortcuts may share a title.
iPhoneOsHandler::Switch iPhoneOsHandler::openShortcut(const std::optional<DeviceLeftPane::BookMark>& bookMark)
{
    const int partition = bookMark ? bookMark->thePartition : QBPartitionQuenbarFolder;
    const std::string path = bookMark ? bookMark->thePath.toStdString() : std::string();
    const bool folderShortcut = bookMark && bookMark->isDirectoryBook;
    const auto folderHolding = [&] { return parentFolderPath(bookMark->thePath); };

    switch (partition) {
    case QBPartitionQuenbarFolder:
    case QBPartitionMedia: {
        SessionTurn turn;
        if (!connectMedia(turn))
            return Switch::Refused;
        m_rootPartition = QBPartitionMedia;
        if (!bookMark)
            return Switch::Done;
        if (folderShortcut && m_session->isDirectory(path))
            m_rootPath = bookMark->thePath;
        else if (!folderShortcut && m_session->fileExists(path))
            m_rootPath = folderHolding();
        return Switch::Done;
    }
    case QBPartitionRoot:
        if (!connectRoot())
            return Switch::Refused;
        m_rootPartition = QBPartitionRoot;
        if (folderShortcut && m_session->isDirectory(path))
            m_rootPath = bookMark->thePath;
        else if (folderShortcut && m_session->fileExists(path))
            m_rootPath = folderHolding();
        return Switch::Done;
    case QBPartitionApp: {
        SessionTurn turn;
        if (!connectApp(turn, bookMark->theApplication))
            return Switch::Refused;
        m_rootPartition = QBPartitionApp;
        if ((folderShortcut && m_session->isDirectory(path)) || (!folderShortcut && m_session->fileExists(path)))
            m_rootPath = folderHolding();
        return Switch::Done;
    }
    default:
        return Switch::Done;
    }
}

void iPhoneOsHandler::offerCompanionPhotoApplication()
{
    const QString application = QString::fromStdString(m_settings.companionPhotoApplication);
    if (application.isEmpty() || !QFileInfo::exists(application) || m_services.pages.isModalWindowUp()) {
        showCompanionPage(QStringLiteral("About Brevlet"));
        return;
    }
    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Style::Informational;
    alert.messageText = QStringLiteral("Retrieving Photos");
    alert.informativeText = QStringLiteral("Would you like to launch Brevlet to copy your Photos ?");
    alert.buttons = {QStringLiteral("Launch Brevlet"), QStringLiteral("No")};
    if (m_services.alerts.runModal(alert).button == 0)
        m_services.workspace.openFile(application);
}

void iPhoneOsHandler::showCompanionPage(const QString& title)
{
    m_services.pages.setShowOptOut(false);
    m_dispatcher.post([this, title] { m_services.pages.showInfoWindow(title); });
}
