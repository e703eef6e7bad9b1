// The device model: creation, session events, connection and disconnection.
#include "iPhoneOsHandler.h"

#include "InformationPages.h"

#include "DeviceBrowser.h"
#include "DeviceLeftPane.h"
#include "ICloudAppFolders.h"
#include "SRVDToolKit/LocalizationManager.h"
#include "ViewerDataSources.h"
#include "personaldata/RecordFunctions.h"
#include "platform/Dispatcher.h"
#include "platform/Exception.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"
#include "uibase/iPodHandler.h"

#include <QStringDecoder>

#include <filesystem>
#include <system_error>
#include <utility>

// Members initialise in the order the header declares them, not the order listed here. The
// parameters have been moved from by then, so m_cachePath and the session read m_settings and
// m_services instead. m_session has to stay declared before m_migration, which takes a reference
// to it.
iPhoneOsHandler::iPhoneOsHandler(Services services, Settings settings)
    : m_services(std::move(services)), m_dispatcher(m_services.dispatcher),
      m_failures(m_services.alertManager, m_services.logs, m_services.window, m_dispatcher),
      m_settings(std::move(settings)), m_cachePath(QString::fromStdString(m_settings.cacheFolder)),
      m_deviceEvents(m_services.workers, "device events"), m_placeSwitches(m_services.workers, "place switch"),
      m_session(std::make_unique<iOSDevice>(
          m_services.deviceManager, m_settings.cacheFolder, m_settings.temporaryFolder,
          [this](iOSDeviceEvent event, const std::string& text) { sessionEvent(event, text); }, m_settings.locale)),
      m_migration(*m_session)
{
    m_showAllApps = m_services.defaults.boolForKey(QStringLiteral("showAllApps"));
    resetAppsIconPathInTemp();
    // With an error code passed, a folder that cannot be made raises no exception, and the model
    // is built without it.
    std::error_code ignored;
    std::filesystem::create_directories(m_settings.cacheFolder, ignored);
    // The date texts follow the user's locale, in whichever spelling the system has it.
    setFormattedDateLocale(m_session->getTimeLocaleName());
    m_session->setShowSyncMessage(m_services.defaults.boolForKey(QStringLiteral("displaySyncInProgressMessage")));
    m_session->handleDeviceEventsOn(m_deviceEvents);
    // Registering comes last: an event raised from here on finds the date locale, the sync setting
    // and the event queue in place.
    m_session->registerForCallbacks();
}

// ---- events ------------------------------------------------------------------

void iPhoneOsHandler::sessionEvent(iOSDeviceEvent event, const std::string& text)
{
    // The progress line belongs to the running copy: read it on its thread.
    const QString line = event == iOSDeviceEventProgress ? QString::fromStdString(m_session->getProgressText())
                                                         : QString();
    const QString decoded = QString::fromStdString(text);
    // The texts are captured by value because the task runs after this call has returned and
    // `text` may be gone.
    m_dispatcher.post([this, event, decoded, line] { onDeviceEvent(event, decoded, line); });
}

void iPhoneOsHandler::onDeviceEvent(int event, const QString& text, const QString& progressLine)
{
    switch (event) {
    case iOSDeviceEventDisconnected: deviceDisconnected(); break;
    case iOSDeviceEventConnected:
        // Set even when the set-up is put off, so isDeviceConnected() is already true while the
        // media library is shown.
        m_isDeviceConnected = true;
        // With a media library shown the set-up waits until the library handler asks for it.
        if (!m_services.media.iPodFullyLoaded())
            deviceConnected();
        break;
    case iOSDeviceEventProgress: m_services.window.updateCopyIndicator(text.toDouble(), progressLine); break;
    case iOSDeviceEventError:
        m_services.alertManager.showAlertWithDic(
            {{QStringLiteral("title"), QStringLiteral("Connection Error")}, {QStringLiteral("message"), text}});
        break;
    default: break;
    }
}

// The set-up number is remembered with the task and compared when the delay is over. A task asked
// for under number 3 is dropped if the device leaves meanwhile, as the departure makes the number
// 4.
void iPhoneOsHandler::afterForThisConnection(int ms, std::function<void()> task)
{
    const unsigned connection = m_connection;
    m_dispatcher.after(ms, [this, connection, task = std::move(task)] {
        if (m_connection == connection)
            task();
    });
}

// What the workers of one set-up read from the device and this computer.
struct iPhoneOsHandler::ConnectionReads {
    MigrationCheck migration;
    ICloudAppFolders::Apps iCloudApps;
    std::optional<DeviceContents> contents;
};

// The set-up goes back and forth between a worker and the main thread: list apps and check the
// migration, ask about it, read the contents, then fill the interface. This method only starts the
// first step and returns long before the device is ready.
void iPhoneOsHandler::deviceConnected()
{
    // Raising the number makes every step still pending from an earlier set-up stale.
    const unsigned connection = ++m_connection;
    // Shared because the steps outlive this call. It needs no lock: each interface step is posted
    // only after the worker step that filled it has finished.
    auto reads = std::make_shared<ConnectionReads>();
    try {
        MainWindowServices& window = m_services.window;
        m_isDeviceConnected = true;
        window.setADeviceIsConnected(true);
        window.setMenuStatesForDeviceConnected();
        // The apps come first: whether the folder migration is offered depends
        // on which editions of the maker's app this device has.
        connectionStep(
            connection,
            [this, connection, reads] {
                const ProductFolderMigration::Editions editions = listApps(connection);
                // Held only to the end of this worker step, so it is free again before the main
                // thread may ask the user about the migration.
                SessionTurn turn = takeSessionTurn();
                reads->migration = checkMigration(editions);
            },
            [this, connection, reads] {
                // When a migration was started the set-up stops here, and the migration's worker
                // resumes it at the end.
                if (!answerMigration(reads->migration))
                    connectedAfterMigration(connection, reads);
            });
    } catch (...) {
        // Catches only failures in starting the set-up; connectionStep logs those inside the steps
        // themselves.
        logException(QStringLiteral("deviceConnected"));
    }
}

void iPhoneOsHandler::connectedAfterMigration(unsigned connection, const std::shared_ptr<ConnectionReads>& reads)
{
    m_services.viewers.attachDataSources();
    m_services.browser.setDataSourceAsDelegate(true);
    connectionStep(
        connection,
        [this, reads] {
            // Called before the turn is taken below, because on a worker it waits for the
            // session's turn itself.
            createQuenbarFolder();
            reads->iCloudApps = m_services.iCloud.scanApps();
            SessionTurn turn = takeSessionTurn();
            reads->contents = readDeviceContents(turn);
        },
        [this, reads] { connectedInterface(*reads); });
}

void iPhoneOsHandler::connectedInterface(const ConnectionReads& reads)
{
    MainWindowServices& window = m_services.window;
    m_services.iCloud.setICloudAppDic(reads.iCloudApps);
    // Contents that could not be read give empty rows, and the rest of the interface is still set
    // up. The rows are built before the left pane gets its data source.
    installContents(reads.contents);
    window.setConnectStatusBox();
    m_services.leftPane.installiOSDataSource();
    // Both delayed steps lapse if the device leaves first. The connect image goes a second after
    // the browser has been given its path.
    afterForThisConnection(1000, [this] { m_services.browser.setInitialPath(); });
    afterForThisConnection(2000, [this] { m_services.window.hideImageConnectDevice(); });
    if (m_services.defaults.boolForKey(QStringLiteral("autoBackup")))
        runAutomaticBackup();
}

void iPhoneOsHandler::connectionStep(unsigned connection, std::function<void()> deviceWork,
                                     std::function<void()> interfaceWork)
{
    // A real device answers in seconds: the window goes on meanwhile.
    m_services.workers.start("deviceConnected", [this, connection, deviceWork = std::move(deviceWork),
                                                 interfaceWork = std::move(interfaceWork)] {
        try {
            // Checked only before the work begins: a departure during it does not interrupt it,
            // but the second check, on the main thread, then discards the outcome.
            if (m_connection == connection)
                deviceWork();
        } catch (...) {
            logException(QStringLiteral("deviceConnected"));
            // Without this return the interface step would run on reads that are missing or half
            // filled.
            return;
        }
        m_dispatcher.post([this, connection, interfaceWork] {
            try {
                // The number changes on the main thread, where this also runs, so no departure can
                // slip in between the check and the start of the step.
                if (m_connection == connection)
                    interfaceWork();
            } catch (...) {
                logException(QStringLiteral("deviceConnected"));
            }
        });
    });
}

void iPhoneOsHandler::runAutomaticBackup()
{
    m_services.window.showLoading(false, QStringLiteral("Backing up device, please wait..."), true);
    // The backup tool runs for minutes: the main thread keeps serving the window meanwhile.
    // It uses its own connections, never the session's file connection.
    m_services.workers.start("automatic backup", [this] {
        try {
            m_session->beginOperation(true);
            const bool backedUp = m_session->backupDevice(std::string());
            m_session->endOperation(true);
            // A plain false becomes an exception so that both kinds of failure reach the one
            // report below.
            if (!backedUp)
                throw platform::Exception("BackupFailed", m_session->getLatestErrorMessage());
        } catch (...) {
            m_failures.report(QStringLiteral("There was an Error Backing Up the Device."),
                              QStringLiteral("backupDevice"), std::current_exception());
        }
        // Outside the try block, so the loading sheet goes after a failure as well as a success.
        m_dispatcher.post([this] { m_services.window.hideLoading(); });
    });
}

void iPhoneOsHandler::deviceDisconnected()
{
    try {
        MainWindowServices& window = m_services.window;
        // Raised before anything is torn down, so that pending steps of the set-up do nothing from
        // here on. A device set up as 3 leaves as 4, and the next one is set up as 5.
        ++m_connection;
        window.showView(QBView::Browser);
        m_isDeviceConnected = false;
        window.setADeviceIsConnected(false);
        window.setMenuStatesForDeviceConnected();
        m_departureSteps = true;
        // Posted without the set-up check of afterForThisConnection: it must run even if another
        // device arrives within the 100 ms, or the flag would stay set and the waiting work would
        // never start.
        m_dispatcher.after(100, [this] {
            m_departureSteps = false;
            m_services.window.showImageConnectDevice();
            // The list is emptied before the calls, so a callback that queues more work adds to a
            // fresh list and not to the one being walked.
            for (const std::function<void()>& then : std::exchange(m_afterDeparture, {}))
                then();
        });
        m_fullyLoaded = false;
        flushDataForDisconnectedDevice();
        m_services.media.flushData();
        m_services.viewers.detachDataSources();
        m_services.leftPane.removeDataSource();
        m_services.browser.setDataSourceAsDelegate(false);
        // The folders listed from the device that left are not shown for the next one.
        m_services.browser.resetRootNodeInfo();
        m_services.browser.loadColumnZero();
        window.setConnectStatusBox();
        m_services.media.detectiPod();
    } catch (...) {
        // A failure after the delayed task was scheduled skips the remaining steps here, but that
        // task still runs and releases the waiting work.
        logException(QStringLiteral("deviceDisconnected"));
    }
}

void iPhoneOsHandler::afterDeparture(unsigned sequence, std::function<void()> then)
{
    // For sequence 3: while the number is still 3 the device has not left, so the work is queued.
    // Once it is 4 the work is queued only until the delayed steps have run, and after that runs
    // at once.
    if (m_connection == sequence || m_departureSteps)
        m_afterDeparture.push_back(std::move(then));
    else
        then();
}

void iPhoneOsHandler::flushDataForDisconnectedDevice()
{
    updatePersonalData([](PersonalDataCollections& data) {
        data = PersonalDataCollections{};
        // Set after the assignment, which would otherwise reset it with everything else.
        data.refreshForSecondDevice = true;
    });
    m_appsDic.clear();
    m_iconDic.clear();
    m_editions = {};
    m_contentsArray.clear();
    m_foldersArray.clear();
    m_undoArray.clear();
    m_undoPath.clear();
    m_services.leftPane.selectRow(1, true);
}

void iPhoneOsHandler::setShowSync()
{
    m_session->setShowSyncMessage(m_services.defaults.boolForKey(QStringLiteral("displaySyncInProgressMessage")));
}

QString iPhoneOsHandler::getLatestErrorMessage() const
{
    return QString::fromStdString(m_session->getLatestErrorMessage());
}

std::optional<QString> iPhoneOsHandler::convertCStringToNSString(const char* text)
{
    // A null pointer gives an empty string, which callers can tell from the absent value returned
    // for bytes that are not UTF-8.
    if (!text)
        return QString();
    // Stateless makes a sequence cut off at the end an error, where the decoder would otherwise
    // keep it for a next call: "caf" followed by the lone byte C3 gives nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder returns a lazy result, and converting it to QString does the decoding. With
    // `auto` here, hasError() would be asked before anything was decoded.
    QString decoded = decoder(QByteArrayView(text));
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<QString> iPhoneOsHandler::getFormattedDate(std::int64_t seconds, bool withTime)
{
    // The leading `::` picks the free function, which uses the locale set in the constructor;
    // without it the call would find this method again.
    const std::optional<std::string> text = ::getFormattedDate(seconds, withTime);
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

PersonalDataCollections iPhoneOsHandler::personalData() const
{
    std::lock_guard lock(m_personalDataMutex);
    return m_personalData;
}

// `change` runs with the mutex held, and that mutex is not recursive: calling personalData() or
// updatePersonalData() from inside it would deadlock. Keep it short, as readers on other threads
// wait meanwhile.
void iPhoneOsHandler::updatePersonalData(const std::function<void(PersonalDataCollections&)>& change)
{
    std::lock_guard lock(m_personalDataMutex);
    change(m_personalData);
}

std::optional<QString> iPhoneOsHandler::backupPass() const
{
    // One mutex guards the backup password, the device name and the copied files, but each call
    // locks on its own, so two calls in a row are not one atomic step.
    std::lock_guard lock(m_propertiesMutex);
    return m_backupPass;
}

void iPhoneOsHandler::setBackupPass(const std::optional<QString>& password)
{
    std::lock_guard lock(m_propertiesMutex);
    m_backupPass = password;
}

QString iPhoneOsHandler::deviceName() const
{
    std::lock_guard lock(m_propertiesMutex);
    return m_deviceName;
}

void iPhoneOsHandler::setDeviceName(const QString& name)
{
    std::lock_guard lock(m_propertiesMutex);
    m_deviceName = name;
}

std::optional<QStringList> iPhoneOsHandler::copiedFiles() const
{
    std::lock_guard lock(m_propertiesMutex);
    return m_copiedFiles;
}

void iPhoneOsHandler::setCopiedFiles(const std::optional<QStringList>& files)
{
    std::lock_guard lock(m_propertiesMutex);
    m_copiedFiles = files;
}

void iPhoneOsHandler::setRootStatus(int)
{
    m_rootPartition = QBPartitionMedia;
}

// ---- shared helpers ------------------------------------------------------------

bool iPhoneOsHandler::takeActionTurn(SessionTurn& turn, const QString& title)
{
    // Never blocks: the attempt fails at once if another thread holds the turn. The mutex is
    // recursive, so a thread that already holds the turn gets it again.
    turn = SessionTurn(m_sessionTurn, std::try_to_lock);
    if (!turn.owns_lock())
        showAlert(title, QStringLiteral("The device is busy with another operation. Please try again once it has "
                                        "finished."));
    return turn.owns_lock();
}

QString iPhoneOsHandler::translated(const char* text) const
{
    return SRVD::LocalizationManager::sharedInstance().localizedStringForClass(&staticMetaObject,
                                                                               QString::fromUtf8(text));
}

void iPhoneOsHandler::showAlert(const QString& title, const QString& message)
{
    const QVariantMap dic{{QStringLiteral("title"), title}, {QStringLiteral("message"), message}};
    if (m_dispatcher.isMainThread())
        m_services.alertManager.showAlertWithDic(dic);
    else
        m_services.alertManager.postAlertWithDic(dic);
}

void iPhoneOsHandler::logException(const QString& operation)
{
    // Call this only from inside a catch block, since it takes its details from the exception
    // being handled at that moment.
    const platform::Exception error = platform::Exception::fromCurrent(std::current_exception());
    m_services.logs.insertQuenbarLogWithTitle(QStringLiteral("Error in ") + operation, error);
}
