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

#include <functional>

namespace {
// Compared with the section of the selected row, so it must stay equal to the group title the left
// pane uses.
const QString kFileSystem = QStringLiteral("File System");
const QString kConnectAsMobile = QStringLiteral("Connect as Mobile");
const QString kConnectToApp = QStringLiteral("Connect to App");
} // namespace

// A row of "Data" and what opening it does.
struct iPhoneOsHandler::DataPlace {
    const char* title;
    QBPartition partition;
    // Member pointers: the flag is read from the model's personal data and the load method is
    // invoked on the loaders, so one routine serves every entry of the table.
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

// What the device steps of a switch opened, for its interface step.
struct iPhoneOsHandler::PlaceOpening {
    // Refused until a step sets it otherwise, so device work that throws part-way leaves the shown
    // place and gets its connection restored.
    Switch outcome = Switch::Refused;
    // Each unchanged without one.
    std::optional<int> partition;
    std::optional<QString> rootPath;
    // The app whose container opened.
    QString app;
    std::optional<bool> showRootForApp;
    // A refusal's alert.
    QString alertTitle;
    QString alertText;
    // The old product folder was found: its migration is offered instead.
    std::optional<MigrationCheck> migration;
};

// Rows that need the device are finished later by switchOnWorker; the others end in this call.
// whenEnded runs after a switch that was refused or failed too, but not for one overtaken by a
// later switch.
void iPhoneOsHandler::connectToProperPartition(const std::optional<DeviceLeftPane::Row>& row,
                                               std::function<void()> whenEnded)
{
    try {
        // No selection opens the media partition.
        const bool titled = row && !row->title.isEmpty();
        const QString title = titled ? row->title : QStringLiteral("Media");
        const QString section = titled ? row->section : kFileSystem;
        m_services.pages.showPromoWebView(false, QUrl());
        // A switch still on its way is overtaken by this one.
        const unsigned request = ++m_placeSwitch;
        PlaceWork work;
        // If the place needs the device, switchPlace fills work and the outcome returned with it
        // is not used: the real one comes from the PlaceOpening the work produces. An empty work
        // means the switch is already decided.
        const Switch outcome = switchPlace(section, title, titled ? row->shortcut : std::nullopt, work);
        if (work) {
            switchOnWorker(request, std::move(work), whenEnded);
            return;
        }
        endSwitch(outcome);
    } catch (...) {
        logException(QStringLiteral("connectToProperPartition"));
    }
    if (whenEnded)
        whenEnded();
}

void iPhoneOsHandler::switchOnWorker(unsigned request, PlaceWork work, std::function<void()> whenEnded)
{
    // Noted before anything is queued, together with the request: the pair lets the later steps
    // tell that another switch was started or the device has changed.
    const unsigned connection = m_connection;
    // While the device is busy the switch waits for its turn here, never on the main thread.
    m_placeSwitches.enqueue([this, request, connection, work = std::move(work), whenEnded = std::move(whenEnded)] {
        PlaceOpening opening;
        try {
            SessionTurn turn = takeSessionTurn();
            // Overtaken before its turn came: the later switch opens a place of its own.
            if (!isLatestSwitch(request, connection))
                return;
            // The work returns its findings as a value. The place's fields are written later by
            // finishSwitch in the posted step, so an overtaken switch leaves them untouched.
            opening = work();
        } catch (...) {
            // The opening still has its default outcome here, so the posted step handles an
            // exception as a refusal without an alert.
            logException(QStringLiteral("connectToProperPartition"));
        }
        m_dispatcher.post([this, request, connection, opening, whenEnded] {
            // Overtaken meanwhile: the later switch or the device's departure decides what is shown.
            if (!isLatestSwitch(request, connection))
                return;
            try {
                finishSwitch(opening);
            } catch (...) {
                logException(QStringLiteral("connectToProperPartition"));
            }
            // Outside the try, so the caller is told even if finishing the switch threw.
            if (whenEnded)
                whenEnded();
        });
    });
}

void iPhoneOsHandler::finishSwitch(const PlaceOpening& opening)
{
    // The place shown stays whether the migration is started or declined.
    if (opening.migration)
        answerMigration(*opening.migration);
    else if (!opening.alertTitle.isEmpty())
        showAlert(opening.alertTitle, opening.alertText);
    if (opening.outcome == Switch::Done) {
        if (opening.partition)
            m_rootPartition = *opening.partition;
        if (opening.rootPath)
            m_rootPath = *opening.rootPath;
        // An opening without a partition compares unequal here, so the current app changes just
        // when an app container was opened.
        if (opening.partition == QBPartitionApp)
            m_currentApp = opening.app;
        if (opening.showRootForApp)
            m_showRootForApp = *opening.showRootForApp;
    }
    endSwitch(opening.outcome);
}

// Refused undoes the selection and reopens the shown place's connection, Nothing changes nothing,
// and Done brings up the browser for file places. For Done, m_rootPartition must already hold the
// new place, as the view is chosen by it.
void iPhoneOsHandler::endSwitch(Switch outcome)
{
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
}

void iPhoneOsHandler::afterPlaceSwitches(std::function<void()> then)
{
    // The counter is read, not raised, so waiting here does not overtake the switches already
    // queued. If another switch starts before then is due, then is dropped.
    const unsigned request = m_placeSwitch;
    const unsigned connection = m_connection;
    // Each switch before it has posted its interface step before this item runs.
    m_placeSwitches.enqueue([this, request, connection, then = std::move(then)] {
        m_dispatcher.post([this, request, connection, then] {
            if (isLatestSwitch(request, connection))
                then();
        });
    });
}

void iPhoneOsHandler::findOnPlace(const QString& path, bool folder, std::function<void(bool found)> answer)
{
    const unsigned request = m_placeSwitch;
    const unsigned connection = m_connection;
    m_placeSwitches.enqueue([this, request, connection, path = path.toStdString(), folder, answer = std::move(answer)] {
        // Stays false if the lookup throws, so the answer is then "not found".
        bool found = false;
        try {
            SessionTurn turn = takeSessionTurn();
            // The place it was asked of is no longer the one shown.
            if (!isLatestSwitch(request, connection))
                return;
            found = folder ? m_session->isDirectory(path) : m_session->fileExists(path);
        } catch (...) {
            logException(QStringLiteral("findOnPlace"));
        }
        // Checked once more, as the place can change between the lookup and this step. No answer
        // at all is given for a place that is no longer shown, so a caller must not wait for one.
        m_dispatcher.post([this, request, connection, found, answer] {
            if (isLatestSwitch(request, connection))
                answer(found);
        });
    });
}

void iPhoneOsHandler::returnToPlace(int partition, const QString& rootPath, const QString& bundleIdentifier)
{
    try {
        // The pane is back on this place: a switch still on its way is overtaken.
        ++m_placeSwitch;
        // Set before restoreConnection, which reads the partition and the app to choose what to
        // open. The counter is raised earlier still, so the request noted there belongs to this
        // return and not to the overtaken switch.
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
    // Copied here as values: the fields may already describe another place when the queued step
    // runs.
    const std::string bundleIdentifier = m_currentApp.toStdString();
    const unsigned request = m_placeSwitch;
    const unsigned connection = m_connection;
    m_placeSwitches.enqueue([this, root, app, bundleIdentifier, request, connection] {
        try {
            SessionTurn turn = takeSessionTurn();
            // A later switch opens a place of its own.
            if (!isLatestSwitch(request, connection))
                return;
            // Judges by the partition the session reports. An app's container is recognised by
            // being on neither the root nor the media partition.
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
            // The return values are not looked at, because a root request can succeed while the
            // session has fallen back to the media partition. The second connected() call decides
            // instead.
            if (root)
                m_session->connectToRootPartition();
            else if (app)
                m_session->connectToApp(bundleIdentifier);
            else
                m_session->connectToMediaPartition();
            if (connected())
                return;
            const QString title = root ? QStringLiteral("Connect as Root") : app ? kConnectToApp : kConnectAsMobile;
            // Taken before the turn is released, after which another holder's calls could replace
            // it; the alert then comes up with the session free.
            const QString why = getLatestErrorMessage();
            turn.unlock();
            showAlert(title, QStringLiteral("The place shown could not be opened again. Select it in the left pane "
                                            "to try again.\n%1")
                                 .arg(why));
        } catch (...) {
            logException(QStringLiteral("returnToPlace"));
        }
    });
}

// Rows are told apart by their group and title together: an app named "Notes"
// is an app, a shortcut named "Media" is a shortcut.
iPhoneOsHandler::Switch iPhoneOsHandler::switchPlace(const QString& section, const QString& title,
                                                     const std::optional<DeviceLeftPane::BookMark>& shortcut,
                                                     PlaceWork& work)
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
    // Builds the step without running it. The path is captured by value because the step runs on a
    // worker after this method has returned.
    const auto mediaFolder = [this](const QString& rootPath) {
        return [this, rootPath] { return openMediaPlace(rootPath); };
    };
    if (section == QLatin1String("Data")) {
        for (const DataPlace& place : dataPlaces)
            if (title == QLatin1String(place.title))
                return openDataPlace(place);
        return Switch::Done;
    }

    if (section == kFileSystem && title == QLatin1String("Media")) {
        if (!confirmPartitionSwitch(false))
            return Switch::Refused;
        work = mediaFolder(QStringLiteral("/"));
    } else if (section == kFileSystem && title == QLatin1String("Camera Roll")) {
        // Opens without the warning; the partition recorded is the media one and just the root
        // path differs.
        work = mediaFolder(QStringLiteral("/DCIM"));
    } else if (section.isEmpty() && title == QLatin1String("USB Key")) {
        // The editions are copied now, so the worker does not read a field that listApps replaces
        // in its dispatched step.
        work = [this, editions = m_editions] { return openProductFolder(editions); };
    } else if (section == kFileSystem && title == QLatin1String("Root")) {
        if (!confirmPartitionSwitch(true))
            return Switch::Refused;
        work = [this] {
            PlaceOpening opening = connectRoot();
            opening.rootPath = QStringLiteral("/");
            return opening;
        };
    } else if (section == QLatin1String("Photos") && title == QLatin1String("Photo Library")) {
        // Versions up to 4 get the offer and the shown place stays; from 5 on the folder below is
        // opened.
        if (m_session->getIOSMajorVersion() < 5) {
            offerCompanionPhotoApplication();
            return Switch::Refused;
        }
        work = mediaFolder(QStringLiteral("/PhotoData/Sync"));
    } else if (section.isEmpty() && title == QLatin1String("Music & Video")) {
        return Switch::Nothing; // the left pane shows the media view itself
    } else if (section == QLatin1String("Apps")) {
        if (title == QLatin1String("Nodalix") && !m_nodalixExists) {
            showCompanionPage(QStringLiteral("About Nodalix"));
            return Switch::Refused;
        }
        // Both the setting and the bundle identifier, looked up by the row's title, are read now
        // and travel with the step. With the setting on, the browser starts at the top of the
        // container, otherwise in its Documents folder.
        const bool showRoot = m_services.defaults.boolForKey(QStringLiteral("showRootForApps"));
        work = [this, bundleIdentifier = m_appsDic.value(title), showRoot] {
            PlaceOpening opening = connectApp(bundleIdentifier);
            opening.rootPath = showRoot ? QStringLiteral("/") : QStringLiteral("/Documents");
            opening.showRootForApp = showRoot;
            return opening;
        };
    } else if (section == QLatin1String("Shortcuts")) {
        work = [this, shortcut] { return openShortcut(shortcut); };
    }
    // Reached with work set for the places above; the caller then ignores this value. A row that
    // matched nothing arrives here without work and leaves the partition and root path unchanged.
    return Switch::Done;
}

iPhoneOsHandler::Switch iPhoneOsHandler::openDataPlace(const DataPlace& place)
{
    const QString noun = QString::fromLatin1(place.title);
    const bool loaded = personalData().*place.loaded;
    // Data rows are not queued: the partition is set at once, and endSwitch sees it and leaves the
    // browser view alone.
    m_rootPartition = place.partition;
    // Data already loaded is just shown. During a refresh the same flag leads to a fresh load with
    // the "Refreshing" text.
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
    m_services.workers.start(place.title, [this, load = place.load] { std::invoke(load, m_services.loaders); });
    return Switch::Done;
}

iPhoneOsHandler::PlaceOpening iPhoneOsHandler::openProductFolder(const ProductFolderMigration::Editions& editions)
{
    // The media partition comes first, because the folder paths below are looked up through the
    // connection it opens.
    PlaceOpening opening = openMediaPlace(QStringLiteral("/Quenbar"));
    if (opening.outcome != Switch::Done)
        return opening;
    if (!m_session->isDirectory("/Quenbar") && m_session->isDirectory("/DCIM/Quenbar")) {
        // A declined migration: its question comes back, rather than a new
        // empty folder that would leave the old one's files behind for good.
        opening.outcome = Switch::Refused;
        opening.migration = checkMigration(editions);
        return opening;
    }
    // Reached when the new folder exists or neither the new nor the old one does. The folder is
    // created if missing, and a failure refuses the switch with the session's error.
    if (!m_session->isDirectory("/Quenbar") && !m_session->createDirectory("/Quenbar"))
        return refusal(kConnectAsMobile, getLatestErrorMessage());
    if (!m_services.defaults.boolForKey(QStringLiteral("quenbarFolderCreated")))
        createQuenbarFolder();
    // Replaces the media partition set by openMediaPlace, so the row is remembered as the product
    // folder; the root path stays /Quenbar.
    opening.partition = QBPartitionQuenbarFolder;
    return opening;
}

// The warning before the media partition or the root file system; true when
// the switch may go on.
bool iPhoneOsHandler::confirmPartitionSwitch(bool root)
{
    // This setting covers both warnings: ticking the box in either alert turns off the one for the
    // other partition as well.
    if (!m_services.defaults.boolForKey(QStringLiteral("showAlertForMediaPartition")))
        return true;
    // Confirmed when it was opened.
    if (m_rootPartition == (root ? QBPartitionRoot : QBPartitionMedia) && m_rootPath == QLatin1String("/"))
        return true;
    // The order of the three tests matters. With a modal window up, root is refused and media goes
    // ahead unasked, but media without a device is refused first, so a modal window cannot let it
    // through.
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
    // Stored whichever button was pressed, so ticking the box and cancelling refuses this switch
    // and lets the next one through unasked.
    if (response.checkboxChecked)
        m_services.defaults.setBool(QStringLiteral("showAlertForMediaPartition"), false);
    return response.button == 0;
}

// The result is a fixed false so that the call can end the expression in connectMedia. It releases
// the caller's turn, so after a failure the caller no longer owns it.
bool iPhoneOsHandler::connectionFailed(SessionTurn& turn, const QString& title)
{
    const QString why = getLatestErrorMessage();
    turn.unlock();
    showAlert(title, why);
    return false;
}

bool iPhoneOsHandler::connectMedia(SessionTurn& turn)
{
    // A turn already held is used as it is; otherwise one is requested. On success the turn stays
    // held for the caller, as readDeviceContents goes on to query the session under it.
    if (!turn.owns_lock() && !takeActionTurn(turn, kConnectAsMobile))
        return false;
    return m_session->connectToMediaPartition() || connectionFailed(turn, kConnectAsMobile);
}

iPhoneOsHandler::PlaceOpening iPhoneOsHandler::refusal(const QString& title, const QString& text)
{
    PlaceOpening opening;
    opening.alertTitle = title;
    opening.alertText = text;
    return opening;
}

iPhoneOsHandler::PlaceOpening iPhoneOsHandler::opened(int partition, const std::optional<QString>& rootPath,
                                                      const QString& app)
{
    PlaceOpening opening;
    opening.outcome = Switch::Done;
    opening.partition = partition;
    // Without a value the root path shown before is kept, unless the caller fills it in
    // afterwards, as switchPlace does for apps.
    opening.rootPath = rootPath;
    opening.app = app;
    return opening;
}

iPhoneOsHandler::PlaceOpening iPhoneOsHandler::connectApp(const QString& bundleIdentifier)
{
    if (!m_session->connectToApp(bundleIdentifier.toStdString()))
        return refusal(kConnectToApp, getLatestErrorMessage());
    return opened(QBPartitionApp, std::nullopt, bundleIdentifier);
}

iPhoneOsHandler::PlaceOpening iPhoneOsHandler::openMediaPlace(const std::optional<QString>& rootPath)
{
    if (!m_session->connectToMediaPartition())
        return refusal(kConnectAsMobile, getLatestErrorMessage());
    return opened(QBPartitionMedia, rootPath);
}

// The session falls back to the media partition when the device gives no
// root access: that device is never shown as "Root".
iPhoneOsHandler::PlaceOpening iPhoneOsHandler::connectRoot()
{
    // Both tests are needed: after a fallback the first can succeed with the session on the media
    // partition.
    if (!m_session->connectToRootPartition() || !m_session->isOnRootPartition())
        return refusal(QStringLiteral("Connect as Root"),
                       QStringLiteral("This device does not give access to its root file system."));
    return opened(QBPartitionRoot);
}

// The shortcut of the selected row itself: two shortcuts may share a title.
iPhoneOsHandler::PlaceOpening iPhoneOsHandler::openShortcut(const std::optional<DeviceLeftPane::BookMark>& bookMark)
{
    // Without a bookmark this falls to the product folder's case, which returns before touching
    // the bookmark; the root and app cases therefore run with one present.
    const int partition = bookMark ? bookMark->thePartition : QBPartitionQuenbarFolder;
    const std::string path = bookMark ? bookMark->thePath.toStdString() : std::string();
    const bool folderShortcut = bookMark && bookMark->isDirectoryBook;
    const auto folderHolding = [&] { return parentFolderPath(bookMark->thePath); };

    PlaceOpening opening;
    switch (partition) {
    case QBPartitionQuenbarFolder:
    case QBPartitionMedia:
        opening = openMediaPlace(std::nullopt);
        if (opening.outcome != Switch::Done || !bookMark)
            return opening;
        // A file's shortcut opens the folder that holds it: /Books/a.pdf gives /Books. If the item
        // is no longer there, no root path is set and the place opens with the one shown before.
        if (folderShortcut && m_session->isDirectory(path))
            opening.rootPath = bookMark->thePath;
        else if (!folderShortcut && m_session->fileExists(path))
            opening.rootPath = folderHolding();
        return opening;
    case QBPartitionRoot:
        opening = connectRoot();
        if (opening.outcome != Switch::Done)
            return opening;
        if (folderShortcut && m_session->isDirectory(path))
            opening.rootPath = bookMark->thePath;
        else if (folderShortcut && m_session->fileExists(path))
            opening.rootPath = folderHolding();
        return opening;
    case QBPartitionApp:
        opening = connectApp(bookMark->theApplication);
        if (opening.outcome != Switch::Done)
            return opening;
        if ((folderShortcut && m_session->isDirectory(path)) || (!folderShortcut && m_session->fileExists(path)))
            opening.rootPath = folderHolding();
        return opening;
    default:
        // Nothing to open: the place stays as it is.
        opening.outcome = Switch::Done;
        return opening;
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
    // Set before the window is posted, so it is in place when showInfoWindow runs.
    m_services.pages.setShowOptOut(false);
    m_dispatcher.post([this, title] { m_services.pages.showInfoWindow(title); });
}
