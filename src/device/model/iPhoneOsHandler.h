#pragma once

#include "LeftPaneContents.h"
#include "PersonalDataCollections.h"
#include "ProductFolderMigration.h"
#include "QBPartition.h"

#include "DeviceLeftPane.h"
#include "device/iOSDevice.h"
#include "platform/RecordedSingleton.h"
#include "platform/SerialWorkQueue.h"
#include "uibase/ActionFailureReporter.h"
#include "uibase/DeviceStatusSource.h"
#include "uibase/iPodTrackObj.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DeviceBrowser;
class ICloudAppFolders;
class InformationPages;
class MainWindowServices;
class PersonalDataLoaders;
class QBAlertManager;
class QBLogsManager;
class ViewerDataSources;
class iPodHandler;

namespace platform {
class AlertPresenter;
class Dispatcher;
class UserDefaults;
class Workers;
class Workspace;
namespace mobiledevice {
class DeviceManager;
}
} // namespace platform

// The one model of the connected iOS device that the window works with. It
// owns the device session and follows its events, sets the interface up for a
// device and tears it down, switches places (media partition, root file
// system, app containers, the product folder, the personal-data views), runs
// the file operations with their confirmations, lists the apps, builds the
// left pane's groups and keeps the personal data the loaders read.
//
// Threads: the interface state (current place, left-pane model, apps) belongs
// to the main thread. Workers run the device steps of the connection set-up,
// the transfers, deletions, the automatic backup and the folder migration, and
// hand every interface step to the main thread through the dispatcher; a
// confirmation is answered on the main thread while the worker waits.
// Operations that use or switch the session's file connection run one at a
// time, and none holds that turn while it waits for the main thread. A place
// switch opens its connection on a worker, which waits for that turn; its
// place becomes current on the main thread afterwards, in the order asked,
// unless a later switch or another device came meanwhile. The user's other
// actions on the main thread never wait for a worker's turn: while one runs
// they are refused with an alert. Queries read through whatever connection is
// current.
class iPhoneOsHandler : public QObject, public platform::RecordedSingleton<iPhoneOsHandler>, public DeviceStatusSource {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<platform::mobiledevice::DeviceManager> deviceManager;
        platform::Dispatcher& dispatcher;
        platform::Workers& workers;
        platform::UserDefaults& defaults;
        // Confirmations and questions.
        platform::AlertPresenter& alerts;
        platform::Workspace& workspace;
        QBAlertManager& alertManager;
        QBLogsManager& logs;
        MainWindowServices& window;
        InformationPages& pages;
        DeviceLeftPane& leftPane;
        DeviceBrowser& browser;
        ViewerDataSources& viewers;
        ICloudAppFolders& iCloud;
        PersonalDataLoaders& loaders;
        iPodHandler& media;
    };
    struct Settings {
        // App icons and "apps_cache.plist"; made with its parents when missing.
        std::string cacheFolder;
        // The process's private temporary folder.
        std::string temporaryFolder;
        // The getting-started guide copied into "/Quenbar/Start Here".
        std::string guidePath;
        // The companion photo application offered for devices before iOS 5.
        std::string companionPhotoApplication;
        // The user's locale ("en_US"): the session's and the date texts' time locale.
        std::string locale;
    };

    // Creates the session, which starts following devices. The first model
    // made is the shared one.
    iPhoneOsHandler(Services services, Settings settings);

    // The device session, for the media library and the personal-data readers.
    iOSDevice& mobileDevice() { return *m_session; }
    // Runs `work`, on a worker, in the turn of the operations on the session,
    // after the one that holds it (the personal-data and media-library reads).
    template <class Work>
    auto inSessionTurn(Work&& work)
    {
        SessionTurn turn = takeSessionTurn();
        return work();
    }

    // ---- lifecycle (main thread) ----------------------------------------
    // A session event, handed to the main thread: 1 connected, 2
    // disconnected, 3 connection error (text shown), 4 progress (text the
    // percentage, with the session's progress line).
    void onDeviceEvent(int event, const QString& text, const QString& progressLine);
    // Its device steps run on workers; a disconnection or a later set-up
    // meanwhile ends it before its next interface step.
    void deviceConnected();
    void deviceDisconnected();
    // Forgets everything read from the device.
    void flushDataForDisconnectedDevice();
    // Any thread: counts the set-ups and departures of devices so far.
    unsigned connectionSequence() const { return m_connection; }
    // Runs `then` once the departure of the device set up as `sequence` has
    // been taken in (its data forgotten, the request to connect a device
    // shown): at once when it has, else after those steps. For work of that
    // device's that ends after it left and must not be undone by its leaving.
    void afterDeparture(unsigned sequence, std::function<void()> then);
    // The default "displaySyncInProgressMessage" goes to the session.
    void setShowSync();
    QString getLatestErrorMessage() const;
    // "" for null; nothing when the bytes are not UTF-8.
    static std::optional<QString> convertCStringToNSString(const char* text);
    // Seconds since 1970 as local date ("%x") or date and time ("%x %X") in
    // the model's locale; nothing for 0, -1 and times without a local form.
    static std::optional<QString> getFormattedDate(std::int64_t seconds, bool withTime);

    // ---- places and left pane (main thread) ------------------------------
    // Opens the place of the left pane's selected row.
    void connectToProperPartition();
    // Opens the place of this row (the one being selected). What needs the
    // device runs on a worker: `whenEnded` runs on the main thread once the
    // place is opened or refused, never for a switch a later one overtook.
    void connectToProperPartition(const std::optional<DeviceLeftPane::Row>& row, std::function<void()> whenEnded = {});
    // Runs `then` on the main thread after the switches asked so far have
    // ended, unless another switch is asked or the device changes meanwhile.
    void afterPlaceSwitches(std::function<void()> then);
    // Whether the current place holds `path` (a folder when `folder`): asked
    // on a worker after the switches asked so far, `answer` run on the main
    // thread unless another switch is asked or the device changes meanwhile.
    void findOnPlace(const QString& path, bool folder, std::function<void(bool found)> answer);
    // The left pane went back to the row of this place after a cancelled or
    // failed switch or load: it is the current place again, its file
    // connection opened again when another one is open now.
    void returnToPlace(int partition, const QString& rootPath, const QString& bundleIdentifier);
    // Builds the groups, the "File System" rows and the "Data" rows.
    void createContentsArray();
    // Lists the apps with their icons; any thread (the interface steps go to the main thread).
    void getAppListingDic();

    // ---- product folder ----------------------------------------------------
    // Any thread: a worker waits for the session's turn, the main thread never does.
    void createQuenbarFolder();
    // Main thread.
    // True when the migration was started on a worker, which resumes the
    // connection set-up when it ends.
    bool migrateToQuenbar4();

    // ---- queries (any thread) ---------------------------------------------
    // Entry names, "." and ".." included; empty when the folder cannot be listed.
    QStringList getFileListing(const QString& path);
    bool isSymbolicLink(const QString& path);
    // A non-folder item exists.
    bool fileExists(const QString& path);
    // The size text; a folder's files summed.
    QString getFileSize(const QString& path);
    std::optional<QString> getCreationDateForFile(const QString& path);
    std::optional<QString> getModificationDateForFile(const QString& path);
    // "Free Space <size>".
    QString getPartitionSize() const;
    // Main thread: getPartitionSize on a worker, the text handed back to `done` on the main thread.
    void readPartitionSize(std::function<void(const QString&)> done) override;
    QString getDeviceModel() const;
    QString getDeviceName() const override;
    QString getDeviceSerial() const;
    bool createFolder(const QString& path);
    bool deleteItemsFromDevice(const QString& path);
    // The Stop button: the running copy ends before its next chunk.
    void stopCopying();

    // ---- actions ------------------------------------------------------------
    // Main thread. Names typed by the user are checked first.
    bool renameFile(const QString& oldPath, const QString& newName);
    bool createFolderOnDevice(const QString& folder, const QString& name);
    // Takes its own copy of the paths: undo passes the model's own undoArray.
    bool moveFiles(QStringList paths, const QString& folder);
    // Worker bodies. Transfers take {"Array": source paths, "Path": destination folder}.
    bool deleteItems(const QStringList& paths);
    bool copyFilesToDevice(const QVariantMap& request);
    bool copyFilesFromDevice(const QVariantMap& request);
    bool openFile(const QString& path);
    // For the media library, on its workers. {"Success": 1 or 0, "Info": local path or error text}.
    QVariantMap copyTrackToTempFolder(const iPodTrackPtr& track);
    // Copies the track to `macPath`: with `replace` over the file there, else
    // only while the name stays free.
    bool simpleCopyIphoneFile(const iPodTrackPtr& track, const QString& macPath, bool replace);

    // ---- state --------------------------------------------------------------
    int rootPartition() const override { return m_rootPartition; }
    void setRootPartition(int partition) { m_rootPartition = partition; }
    const QString& rootPath() const { return m_rootPath; }
    // The app whose container is the current place; "" elsewhere.
    QString currentAppBundleIdentifier() const { return m_rootPartition == QBPartitionApp ? m_currentApp : QString(); }
    bool isDeviceConnected() const override { return m_isDeviceConnected; }
    bool isJailBroken() const { return m_isJailBroken; }
    bool quenbarFolderExists() const { return m_quenbarFolderExists; }
    bool fullyLoaded() const { return m_fullyLoaded; }
    bool nodalixExists() const { return m_nodalixExists; }
    bool showAllApps() const { return m_showAllApps; }
    bool showRootForApp() const { return m_showRootForApp; }
    bool showFileSystemOnLeftPane() const { return m_showFileSystemOnLeftPane; }
    const QString& cachePath() const { return m_cachePath; }
    const QStringList& undoArray() const { return m_undoArray; }
    const QString& undoPath() const { return m_undoPath; }
    const QStringList& parentContentArray() const { return m_parentContentArray; }
    const QStringList& foldersArray() const { return m_foldersArray; }
    const QStringList& contentsArray() const { return m_contentsArray; }
    const QMap<QString, QString>& appsDic() const { return m_appsDic; }
    const QMap<QString, QImage>& iconDic() const { return m_iconDic; }

    // The personal data, as a copy; the loaders change it in place (any thread).
    PersonalDataCollections personalData() const;
    void updatePersonalData(const std::function<void(PersonalDataCollections&)>& change);

    // ---- kept for callers outside the window; nothing here reads them ------
    // Any thread.
    bool sendPercentUpdates() const { return m_sendPercentUpdates; }
    void setSendPercentUpdates(bool send) { m_sendPercentUpdates = send; }
    std::optional<QString> backupPass() const;
    void setBackupPass(const std::optional<QString>& password);
    QString deviceName() const;
    void setDeviceName(const QString& name);
    // Nothing until someone sets it.
    std::optional<QStringList> copiedFiles() const;
    void setCopiedFiles(const std::optional<QStringList>& files);
    // Main thread. Whatever is asked, the place kind becomes the media partition.
    void setRootStatus(int status);
    int saveStatus() const { return m_rootPartition; }
    // App icons are kept in the cache folder, never in the temporary one:
    // there is nothing to reset.
    void resetAppsIconPathInTemp() {}

private:
    using SessionTurn = std::unique_lock<std::recursive_mutex>;
    struct DataPlace;
    struct CopyPlan;
    struct ConnectionReads;
    // What the left pane's groups depend on, as read from the device.
    struct DeviceContents {
        LeftPaneContents::Device device;
        bool quenbarFolderExists = false;
    };
    // Whether the folder migration is to be offered, as the device showed it.
    struct MigrationCheck {
        bool ask = false;
        QString status;
        ProductFolderMigration::Editions editions;
    };

    // Events as the session raises them, on any thread.
    void sessionEvent(iOSDeviceEvent event, const std::string& text);
    // Runs `task` after `ms` unless the device has left meanwhile.
    void afterForThisConnection(int ms, std::function<void()> task);
    void runAutomaticBackup();
    // A step of the set-up `connection`: `deviceWork` on a worker, then
    // `interfaceWork` on the main thread; neither runs once another set-up or
    // a disconnection came. A failure ends the set-up, logged.
    void connectionStep(unsigned connection, std::function<void()> deviceWork, std::function<void()> interfaceWork);
    // The steps of deviceConnected after the folder migration.
    void connectedAfterMigration(unsigned connection, const std::shared_ptr<ConnectionReads>& reads);
    void connectedInterface(const ConnectionReads& reads);
    // The apps of the device, installed unless `connection` is over
    // meanwhile; the editions of the maker's app among them.
    ProductFolderMigration::Editions listApps(unsigned connection);
    // In the caller's turn, or without one in a user action's turn; nothing,
    // with the alert shown or posted, when the media partition cannot be opened.
    std::optional<DeviceContents> readDeviceContents(SessionTurn& turn);
    // The groups and rows for what was read; empty rows without it.
    void installContents(const std::optional<DeviceContents>& contents);
    // In the caller's turn.
    MigrationCheck checkMigration(const ProductFolderMigration::Editions& editions);
    // Main thread: asks when needed; true when the migration started on a worker.
    bool answerMigration(const MigrationCheck& check);
    void execMigrationThreaded(ProductFolderMigration::Editions editions);

    // What a row's switch came to: the place opened, the row refused (the
    // pane goes back to the place shown), or nothing more to do.
    enum class Switch { Done, Refused, Nothing };
    struct PlaceOpening;
    // The device steps of a switch, run on a worker in the session's turn.
    using PlaceWork = std::function<PlaceOpening()>;
    // Decides on the main thread; what needs the device is left in `work`.
    Switch switchPlace(const QString& section, const QString& title,
                       const std::optional<DeviceLeftPane::BookMark>& shortcut, PlaceWork& work);
    // True while switch `request` is the latest one asked and `connection` the current set-up.
    bool isLatestSwitch(unsigned request, unsigned connection) const
    {
        return m_placeSwitch == request && m_connection == connection;
    }
    // Runs `work` after the switches asked before it, then hands what it
    // opened to the main thread, unless it was overtaken meanwhile.
    void switchOnWorker(unsigned request, PlaceWork work, std::function<void()> whenEnded);
    // Main thread: the place opened becomes current.
    void finishSwitch(const PlaceOpening& opening);
    // Main thread: the browser on the place opened, or the pane back on the place shown.
    void endSwitch(Switch outcome);
    Switch openDataPlace(const DataPlace& place);
    // The device steps below run in the caller's turn; a refusal carries its alert.
    PlaceOpening openProductFolder(const ProductFolderMigration::Editions& editions);
    // The current place's file connection, opened again on a worker when a
    // failed switch closed it or left another one open; an alert says when it
    // cannot be.
    void restoreConnection();
    bool confirmPartitionSwitch(bool root);
    // The session's error under `title`, shown once the turn is given back; false.
    bool connectionFailed(SessionTurn& turn, const QString& title);
    // Points the file connection at the media partition, in the caller's turn
    // or, without one, in a user action's turn; false, with the "Connect as
    // Mobile" alert, when it cannot.
    bool connectMedia(SessionTurn& turn);
    static PlaceOpening refusal(const QString& title, const QString& text);
    static PlaceOpening opened(int partition, const std::optional<QString>& rootPath = std::nullopt,
                               const QString& app = QString());
    // The container of the app ("Connect to App" when it cannot be opened).
    PlaceOpening connectApp(const QString& bundleIdentifier);
    // The media partition, at `rootPath` when one is given.
    PlaceOpening openMediaPlace(const std::optional<QString>& rootPath);
    PlaceOpening connectRoot();
    PlaceOpening openShortcut(const std::optional<DeviceLeftPane::BookMark>& bookMark);
    void offerCompanionPhotoApplication();
    void showCompanionPage(const QString& title);

    std::optional<CopyPlan> planCopy(const QVariantMap& request, bool toDevice, const QString& alertTitle);
    // False with why (empty when stopped) when the copy or a replacement failed.
    bool runCopyPlan(const CopyPlan& plan, bool toDevice, QString& why);
    // What a copy to this computer that filled its disk left there, item by item.
    static QString whatArrived(const CopyPlan& plan, const iOSDevice::BatchReach& reach);
    // The body of both copies: confirmations, the copy under the loading sheet, its report.
    bool transferFiles(const QVariantMap& request, bool toDevice);
    bool rejectItemName(const QString& name, const QString& title);

    SessionTurn takeSessionTurn() { return SessionTurn(m_sessionTurn); }
    // The turn of a user action on the main thread, which never waits for a
    // worker's device work: false, with an alert under `title`, while one runs.
    bool takeActionTurn(SessionTurn& turn, const QString& title);
    QString translated(const char* text) const;
    // A critical alert with one "OK": shown now on the main thread, posted from a worker.
    void showAlert(const QString& title, const QString& message);
    void logException(const QString& operation);

    Services m_services;
    platform::Dispatcher& m_dispatcher;
    // The handler of a failed user action or worker: alert, sheet hidden, error log.
    ActionFailureReporter m_failures;
    const Settings m_settings;
    const QString m_cachePath;

    // Operations on the session's file connection take turns.
    std::recursive_mutex m_sessionTurn;
    // The session's arrivals and removals, in order, off the main thread.
    platform::SerialWorkQueue m_deviceEvents;
    // The device steps of place switches and restorations, in the order asked.
    platform::SerialWorkQueue m_placeSwitches;
    // Counts place switches: an earlier one still on its way changes nothing.
    std::atomic<unsigned> m_placeSwitch{0};
    std::unique_ptr<iOSDevice> m_session;
    ProductFolderMigration m_migration;

    std::atomic<bool> m_isDeviceConnected{false};
    // Counts set-ups and disconnections: later steps of an earlier one do nothing.
    std::atomic<unsigned> m_connection{0};
    // Main thread: a departure's delayed steps are to come, and what waits for them.
    bool m_departureSteps = false;
    std::vector<std::function<void()>> m_afterDeparture;
    std::atomic<bool> m_showAllApps{false};

    // Main thread.
    int m_rootPartition = QBPartitionMedia;
    QString m_rootPath;
    QString m_currentApp;
    bool m_isJailBroken = false;
    bool m_quenbarFolderExists = false;
    bool m_fullyLoaded = false;
    bool m_nodalixExists = false;
    bool m_showRootForApp = false;
    bool m_showFileSystemOnLeftPane = false;
    ProductFolderMigration::Editions m_editions;
    QStringList m_undoArray;
    QString m_undoPath;
    QStringList m_parentContentArray;
    QStringList m_foldersArray;
    QStringList m_contentsArray;
    QMap<QString, QString> m_appsDic;
    QMap<QString, QImage> m_iconDic;

    mutable std::mutex m_personalDataMutex;
    PersonalDataCollections m_personalData;

    std::atomic<bool> m_sendPercentUpdates{true};
    mutable std::mutex m_propertiesMutex;
    std::optional<QString> m_backupPass;
    QString m_deviceName;
    std::optional<QStringList> m_copiedFiles;
};
