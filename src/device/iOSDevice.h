#pragma once

#include "BackupToolDriver.h"
#include "BackupToolHost.h"
#include "MeasuredDeviceTree.h"
#include "UploadRecords.h"
#include "iOSDeviceDataAccess.h"
#include "iOSDeviceTypes.h"

#include "platform/SerialWorkQueue.h"
#include "platform/mobiledevice/DeviceManager.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// The one session between the program and an iOS device on USB. It follows
// device arrivals and removals, connects and pairs, keeps one file-service
// connection (media partition, root file system or an app's container) and
// runs every device operation on its caller's thread. Each operation returns
// success and, on failure, leaves a latest error code and text to read back.
//
// Threads: arrivals and removals are reported on the main thread and handled
// there, or in order on a queue's workers once one is given (connecting,
// pairing and opening the file service take seconds on a real device); other
// operations run on the caller's thread. Every operation takes its own reference to the
// current file-service connection, so a partition switch or an unplug never
// frees a connection another thread is using. The owner's callback must not
// wait for the main thread: it posts what it needs there.
namespace platform::mobiledevice {
class GuardedAfcConnection;
}
class TransferLanes;

class iOSDevice : public iOSDeviceDataAccess, public BackupToolHost {
public:
    using DeviceManager = platform::mobiledevice::DeviceManager;
    using Device = platform::mobiledevice::Device;
    using AfcConnection = platform::mobiledevice::AfcConnection;

    // The process's session: made on the first call, which also subscribes to
    // device events; later calls return it and ignore their arguments.
    static iOSDevice* getInstance(std::shared_ptr<DeviceManager> manager, const std::string& cacheFolder,
                                  const std::string& temporaryFolder, iOSDeviceCallback callback,
                                  const std::string& locale);

    iOSDevice(std::shared_ptr<DeviceManager> manager, std::string cacheFolder, std::string temporaryFolder,
              iOSDeviceCallback callback, std::string locale);
    ~iOSDevice() override;
    iOSDevice(const iOSDevice&) = delete;
    iOSDevice& operator=(const iOSDevice&) = delete;

    // Lifecycle and events.
    bool registerForCallbacks();
    void deviceNotificationCallback(const std::shared_ptr<Device>& device,
                                    platform::mobiledevice::DeviceMessage message);
    void notificationProxyCallback(const std::string& name);
    // From now on arrivals and removals are handled one after another on
    // `queue`, which must outlive the session's last event.
    void handleDeviceEventsOn(platform::SerialWorkQueue& queue) { m_deviceEvents = &queue; }
    // While set, device arrivals and removals are ignored (a classic iPod's library is shown).
    void setIgnoreDeviceEvents(bool ignore) { m_ignoreDeviceEvents = ignore; }
    bool ignoreDeviceEvents() const { return m_ignoreDeviceEvents; }

    // Connection.
    bool connectDevice(bool full);
    void disconnectDevice(bool notify);
    bool connectAFC();
    bool reconnectAFC();
    bool connectToMediaPartition() override;
    bool connectToRootPartition();
    bool connectToApp(const std::string& bundleIdentifier);
    bool isConnected() const override;
    // Counts the connections of devices to this session: another number than
    // before means the device has come (back) since.
    unsigned connectionNumber() const override { return m_connections; }
    bool isAFCOpen() const { return m_afcOpen; }
    void setAFCOpen(bool open);
    bool isOnMediaPartition() const { return m_onMediaPartition; }
    bool isOnRootPartition() const { return m_onRootPartition; }

    // Device values ("" when unknown).
    std::string getDeviceName() const;
    std::string getDeviceClass() const;
    std::string getSerialNumber() const override;
    std::string getProductVersion() const;
    std::string getModelName() const;
    std::string getModelIdentifier() const;
    std::string getModelNumber() const;
    std::string getPhoneNumber() const;
    std::string getProductType() const;
    std::string getWiFiAddress() const;
    std::string getUniqueDeviceID() const;
    std::string getBuildVersion() const;
    std::string getDeviceIdentifier() const;
    // The major iOS version, -1 when unknown.
    int getIOSMajorVersion() const;
    bool copyDeviceValue(const std::string& key, std::string& value);
    bool copyDeviceNumberValue(const std::string& key, std::int32_t& value);

    // Device classes.
    bool isJailbroken() const { return m_jailbroken; }
    bool isIPhone() const;
    bool hasPhoneData() const;
    bool isNotIPad() const;
    bool wantsMediaPartition() const { return m_wantsMediaPartition; }
    void setShowSyncMessage(bool show) { m_showSyncMessage = show; }
    bool showSyncMessage() const { return m_showSyncMessage; }

    // Errors, status and progress.
    void setLatestErrorCode(int code) override { m_latestErrorCode = code; }
    int getLatestErrorCode() const override { return m_latestErrorCode; }
    void setLatestErrorMessage(const std::string& message) override;
    std::string getLatestErrorMessage() const override;
    void setStatusText(const std::string& text) override;
    std::string getProgressText();
    void sendProgress(int percent);
    int getProgressPercent() const { return m_progressPercent; }
    void beginOperation(bool userInitiated) override;
    void endOperation(bool userInitiated) override;

    // Backups, through the backup tool.
    bool backupDevice(const std::string& backupFolder) override;
    bool extractFromBackup(const std::string& domain, const std::string& relativePath,
                           const std::string& destinationFolder, const std::optional<std::string>& password,
                           const std::string& backupFolder, const std::string& deviceIdentifier) override;
    bool isBackupEncrypted(const std::string& backupFolder, const std::string& deviceIdentifier) override;
    bool backupExists(const std::string& backupFolder, const std::string& deviceIdentifier) override;
    std::int64_t getBackupDate(const std::string& backupFolder, const std::string& deviceIdentifier) override;
    bool isBackupDone() const override;
    // The last backup failed for want of room on the disk of the backups
    // folder; the last complete backup stays as it was.
    bool backupFoundDiskFull() const;
    // Puts a backup back on the device; leaves the backup of its location
    // database off an iOS 4 device (BackupToolDriver).
    bool restoreFromBackup(const std::string& backupFolder, const std::string& source,
                           const std::optional<std::string>& password);
    bool removeTrackingData(const std::string& backupFolder, const std::optional<std::string>& password);
    // Where the tool is and how long an extraction may take (tests shorten it).
    void setBackupToolSettings(const BackupToolDriver::Settings& settings);

    // File operations on the current connection.
    bool isDirectory(const std::string& path);
    bool fileExists(const std::string& path) override;
    // 1 folder, 2 symbolic link, 0 anything else or not found.
    int getItemKind(const std::string& path);
    std::uint64_t getFileSize(const std::string& path);
    std::uint64_t getFolderSize(const std::string& path);
    std::uint64_t getItemsSize(const std::vector<std::string>& paths);
    std::int64_t getModificationDate(const std::string& path);
    std::int64_t getCreationDate(const std::string& path);
    int countDirectoryEntries(const std::string& path);
    bool getDirectoryListing(const std::string& path, std::vector<std::string>& names);
    bool createDirectory(const std::string& path);
    bool renamePath(const std::string& from, const std::string& to);
    bool removePath(const std::string& path);
    bool removeRecursively(const std::string& path);
    bool deleteItems(const std::vector<std::string>& paths);
    bool renameItems(const std::vector<std::string>& froms, const std::vector<std::string>& tos);
    std::uint64_t getFreeSpace();
    std::uint64_t getTotalSpace();

    // Installed apps: bundle identifier and name, in the device's order. With
    // `allUserApps` every app the user installed, otherwise the apps that share
    // files with the computer. Icons are cached beside "apps_cache.plist".
    struct InstalledApp {
        std::string bundleIdentifier;
        std::string name;
    };
    bool getApplications(bool allUserApps, std::vector<InstalledApp>& apps);
    bool getApplicationIcon(const std::string& iconPath, const std::string& bundleIdentifier);

    // Transfers between the device and this computer. A file copied to the
    // device is written under a partial name and takes its own only when
    // complete. A single copy to the device replaces a file that stood at its
    // name when the copy began; where the name was free then, a file that
    // appears there meanwhile is kept and the copy fails. Anything on this
    // computer that is neither a file nor a folder is not copied to the
    // device, and the copy fails once the rest is.
    bool copyFromDevice(const std::string& devicePath, const std::string& macPath, int depth) override;
    bool copyToDevice(const std::string& macPath, const std::string& devicePath, int depth);
    // Each destination is a name found free when the copy was planned: a file
    // that appears there meanwhile is kept, and the batch fails.
    bool copyItemsFromDevice(const std::vector<std::string>& sources, const std::vector<std::string>& destinations);
    bool copyItemsToDevice(const std::vector<std::string>& sources, const std::vector<std::string>& destinations);
    bool copyFolderFromDevice(const std::string& devicePath, const std::string& macFolder, int depth);
    bool copyDirectoryContents(const std::string& devicePath, const std::string& macFolder, int depth);
    bool copyFileToDevice(const std::string& macPath, const std::string& devicePath, int depth);
    // How far the last batch from the device got: it copied its first
    // `itemsCopied` items whole, and of the item it ended in, `filesCopied`
    // files arrived whole (of `filesInItem`, as measured; 0 when not measured).
    struct BatchReach {
        std::size_t itemsCopied = 0;
        std::uint64_t filesCopied = 0;
        std::uint64_t filesInItem = 0;
        // It ended because this computer's disk was full.
        bool diskFull = false;
    };
    const BatchReach& lastBatchReach() const { return m_batchReach; }
    bool writeBufferToDevice(const char* buffer, std::size_t length, const std::string& devicePath);
    // Ends the copy under way: at the next chunk, or, when the device does not
    // answer the request under way within a second, by giving the request up.
    void stopCopying();
    bool isCancelRequested() const { return m_cancelRequested; }
    void updateProgress();
    // How long the device may take to answer one request on the session's
    // connection before the request fails and the connection is let go (25 s,
    // below the library's own 30 s for an answer, so that the connection can
    // tell a device gone silent from a dropped connection; tests shorten it).
    // A transfer takes it when it starts.
    void setAnswerBound(std::chrono::milliseconds bound);
    // How long the device must typically take to answer before a batch of
    // many small files copies several at once, on connections of their own
    // (0.2 ms; tests set it). A device over USB takes about a millisecond,
    // which waiting for each answer cannot hide, and several at once already
    // pay where it takes a quarter of that; where answers come quickly, the
    // hand-offs between threads cost more than the waits they save.
    void setSlowAnswer(std::chrono::microseconds slow) { m_slowAnswerUs = slow.count(); }

    // This computer's side.
    // With `smallFiles`, the files of at most 1 MiB met are counted there too.
    std::uint64_t getLocalSize(const std::string& path, std::size_t* smallFiles = nullptr);
    std::uint64_t getLocalFolderSize(const std::string& path, std::size_t* smallFiles = nullptr);
    std::uint64_t getLocalItemsSize(const std::vector<std::string>& paths, std::size_t* smallFiles = nullptr);
    bool isLocalDirectory(const std::string& path);
    bool localFileExists(const std::string& path) override;
    bool copyLocalFile(const std::string& source, const std::string& destination) override;

    const std::string& cacheFolder() const { return m_cacheFolder; }
    // The records of the work names this computer uses on the device, in the
    // place the file-service connection is in now (see UploadRecords).
    UploadRecords workRecords() const;
    const std::string& temporaryFolder() const { return m_temporaryFolder; }
    const std::string& locale() const { return m_locale; }
    // The locale given at creation as a name the system can load for dates
    // ("en_US" becomes "en_US.UTF-8"), or "C.UTF-8" or "C" when it has none of
    // it. The date texts of the personal-data records are written in it.
    std::string getTimeLocaleName() const;

    // The current device and file-service connection, for helpers that work
    // beside the session (the backup driver's own connection, the app list,
    // the browser's listings). A request on the connection fails once the
    // device has not answered it within the answer bound, and the connection
    // is then lost; a connection the device dropped or stopped answering on
    // while staying plugged in is replaced here by a new one to the same place,
    // or stays while the device does not answer (see reopenLostAfc). Null
    // while none is open.
    std::shared_ptr<Device> currentDevice() const;
    std::shared_ptr<AfcConnection> currentAfc();
    // A file connection to the media partition beside the session's own (the
    // backup driver's sync lock, the photo view); null when there is no device.
    std::shared_ptr<AfcConnection> openMediaConnection() override;

private:
    // What the backup driver asks of its session.
    std::string deviceIdentifier() const override;
    int iosMajorVersion() const override { return m_iosMajorVersion; }

    // What an upload does with an item at its name once the file is complete.
    enum class ExistingItem { Replace, Keep };
    // Replace when something stands at the name now, Keep otherwise.
    ExistingItem existingAt(AfcConnection* afc, const std::string& devicePath);

    struct DeviceValues {
        std::string deviceName, deviceClass, modelNumber, phoneNumber, productType, buildVersion, wifiAddress,
            uniqueDeviceID, serialNumber, productVersion, modelIdentifier, modelName;
    };

    bool fail(int code, const std::string& text);
    bool failConnecting(int code, const std::string& text);
    void raise(iOSDeviceEvent event, const std::string& text);
    bool startSessionOrReconnect(const std::shared_ptr<Device>& device);
    void handleDeviceEvent(const std::shared_ptr<Device>& device, platform::mobiledevice::DeviceMessage message);
    // Makes the file connection over the service startService starts (null when
    // the device refuses it) the current one; serviceFailure is the error when
    // there is no device or no service. `place` names where the connection
    // opens (read once startService has run, which may settle it).
    bool openAfcOver(const std::function<std::shared_ptr<platform::mobiledevice::Service>(Device&)>& startService,
                     const char* serviceFailure, const std::string& place);
    void readProductVersion();
    void readDeviceValues(const std::shared_ptr<Device>& device);
    void readModelName();
    void startNotificationProxy(const std::shared_ptr<Device>& device);
    void closeAfc();
    // The media partition (media) or the root file system, unless already there.
    bool connectToPartition(bool media);
    void reopenLostAfc(const std::shared_ptr<AfcConnection>& lost);

    // The operations on one file-service connection. Each public operation
    // takes the current connection once, at its start, and passes it down, so
    // a partition switch part-way never splits it over two partitions (a
    // temporary from currentAfc() holds it until the call returns). Null when
    // no connection is open.
    bool fileInfo(AfcConnection* afc, const std::string& path, platform::mobiledevice::AfcInfo& info);
    std::string fileInfoValue(AfcConnection* afc, const std::string& path, const char* key, bool& opened);
    bool isDirectory(AfcConnection* afc, const std::string& path);
    std::uint64_t getFileSize(AfcConnection* afc, const std::string& path);
    // With `keep`, what the walk saw is kept there for the copy of the same items.
    std::uint64_t getItemsSize(AfcConnection* afc, const std::vector<std::string>& paths, MeasuredDeviceTree* keep);
    bool createDirectory(AfcConnection* afc, const std::string& path);
    bool removePath(AfcConnection* afc, const std::string& path);
    // `known`: what measuring saw of the item, when it was measured (null otherwise).
    bool copyFromDevice(AfcConnection* afc, const std::string& devicePath, const std::string& macPath, int depth,
                        const MeasuredDeviceTree::Item* known);
    bool copyToDevice(AfcConnection* afc, const std::string& macPath, const std::string& devicePath, int depth,
                      ExistingItem existing);
    bool copyFolderFromDevice(AfcConnection* afc, const std::string& devicePath, const std::string& macFolder,
                              int depth, const MeasuredDeviceTree::Item* known);
    bool copyDirectoryContents(AfcConnection* afc, const std::string& devicePath, const std::string& macFolder,
                               int depth, const MeasuredDeviceTree::Item* known);
    // `known` when it tells the kind, else what the device says now (in `asked`); null
    // when the device gives no information.
    const MeasuredDeviceTree::Item* describeDeviceItem(AfcConnection* afc, const std::string& path,
                                                       const MeasuredDeviceTree::Item* known,
                                                       MeasuredDeviceTree::Item& asked);
    bool copyFileToDevice(AfcConnection* afc, const std::string& macPath, const std::string& devicePath,
                          ExistingItem existing);
    // Gives the complete upload its name, `devicePath`; on failure takes its
    // partial file off the device.
    bool placeUpload(AfcConnection& afc, UploadRecords::Upload& upload, const std::string& devicePath,
                     ExistingItem existing);
    // Ends an upload that did not succeed: its partial file goes (or, when the
    // device cannot be asked, stays recorded for a later upload to remove),
    // and `outcome` says what is reported.
    bool abandonUpload(AfcConnection& afc, UploadRecords::Upload& upload, bool outcome);
    // One item whose kind (and size) is known.
    bool copyDeviceItem(AfcConnection* afc, const std::string& devicePath, const std::string& macPath, int depth,
                        const MeasuredDeviceTree::Item& item);
    bool copyDeviceFileToMac(AfcConnection* afc, const std::string& devicePath, const std::string& macPath,
                             std::uint64_t size);
    bool copyLocalItem(AfcConnection* afc, const std::string& macPath, const std::string& devicePath, int depth,
                       bool folder, ExistingItem existing);
    bool copyMacFolderToDevice(AfcConnection* afc, const std::string& macPath, const std::string& devicePath, int depth,
                               ExistingItem existing);
    // The connection a transfer runs on: the current one with each request
    // bounded, and reachable from stopCopying(); the uploads of the transfer
    // are recorded for its place. Null without a connection.
    std::shared_ptr<AfcConnection> guardTransfer();
    // Further connections to the place `current` shows, opened in one device
    // session; none when the place moved meanwhile or a connection sequence
    // is under way (a copy does not wait for it).
    std::vector<std::shared_ptr<AfcConnection>> openAfcBeside(const std::shared_ptr<AfcConnection>& current,
                                                              std::size_t count);
    // Several files of a batch at once (TransferLanes): opened once the walk
    // has found many `files` (a folder's entries, or the batch's small files)
    // and the device's answers so far came slowly; one after another otherwise.
    void openLanesWhenSlow(std::size_t files);
    // MeasuredDeviceTree::AskInfos on the lanes, once they are open.
    bool askInfosOnLanes(const std::vector<std::string>& paths,
                         std::vector<std::optional<platform::mobiledevice::AfcInfo>>& infos);
    // One file's `copy`: on a lane when the batch has lanes and the file
    // (`sizeOf`) is small; otherwise here on `afc`, once the lanes' files
    // before it are done. `folderCleared` tells whether its folder was looked
    // over for leftovers; `clearFolder` does that here first, after the files
    // before it, so that no lane writes there meanwhile.
    bool copyFileInTurn(AfcConnection* afc, const std::function<std::uint64_t()>& sizeOf, bool folderCleared,
                        const std::function<void()>& clearFolder, std::function<bool(AfcConnection*)> copy);
    // Waits for the lanes' files (none without lanes); false when one failed.
    bool settleLanes();
    // Runs `effect` after the lanes' files handed in so far (at once without lanes).
    void inCopyOrder(std::function<void()> effect);
    void closeLanes();
    // One more file of the batch's item copied (m_batchReach), in the batch's order.
    void countCopiedFile();
    // Partial files that uploads from this computer left in a folder (see
    // UploadRecords), removed the first time a transfer writes into the folder.
    void removeDeviceLeftovers(AfcConnection* afc, const std::string& folder);
    // workRecords(), with m_fieldsMutex held.
    UploadRecords recordsOfPlace() const;
    // A source of the transfer under way that is neither a file nor a folder,
    // noted in the copy's order (as a lane's other reports) and not copied.
    void skipSource(const std::string& macPath);
    // The sources the transfer under way did not copy, being neither files nor
    // folders: true when there are none, else false with an error naming them.
    bool reportSkippedSources();
    void removeLocalLeftovers(const std::string& folder);
    // A failed device request: after Stop, a silent end; when the connection
    // went with it, `headline` and that the device is gone; otherwise
    // `headline` and `advice`.
    bool failDeviceRequest(AfcConnection* afc, const std::string& headline, const std::string& advice);

    bool runItemsBatch(const std::vector<std::string>& paths, const char* prefixFormat,
                       const std::function<bool(std::size_t)>& step);
    bool copyBatch(const std::vector<std::string>& sources, const std::vector<std::string>& destinations,
                   bool fromDevice);
    void beginOwnTransfer(std::uint64_t totalBytes);
    void beginTransferRun();
    bool endOwnTransfer(bool result);
    void stopTransfer();
    void consumeBytes(std::uint64_t bytes);
    // Up to `length` bytes, asking again after a short answer only until `atLeast`
    // have come; fewer at the end of the file. False when a read fails.
    bool readDeviceChunk(AfcConnection& afc, platform::mobiledevice::AfcFileHandle handle, char* buffer,
                         std::size_t length, std::size_t atLeast, std::size_t& got);
    bool writeDeviceChunk(AfcConnection& afc, platform::mobiledevice::AfcFileHandle handle, const char* buffer,
                          std::size_t length);
    bool failTransfer(const std::string& text);
    // A write on this computer into `folder` that failed with errno `error`:
    // `headline` and why, in the user's words where the cause is one they can
    // act on, otherwise `otherwise`.
    bool failLocalWrite(const std::string& headline, int error, const std::string& folder,
                        const std::string& otherwise);
    // Makes the folder `macFolder` a copy writes into; an existing one is merged into.
    bool makeLocalFolder(const std::string& macFolder);
    // Whether a Mac path is a folder; false with code 13 when it cannot be examined.
    bool localPathInfo(const std::string& path, bool& folder);

    std::shared_ptr<DeviceManager> m_manager;
    std::atomic<platform::SerialWorkQueue*> m_deviceEvents{nullptr};
    const std::string m_cacheFolder;
    const std::string m_temporaryFolder;
    const iOSDeviceCallback m_callback;
    const std::string m_locale;

    // Connection sequences (connect, reconnect, partition moves, disconnect)
    // run one at a time; a reconnect may run inside another sequence.
    std::recursive_mutex m_connectionMutex;
    // Guards the handles and texts below; held only briefly, never across a callback.
    mutable std::mutex m_fieldsMutex;
    std::shared_ptr<Device> m_device;
    std::shared_ptr<platform::mobiledevice::GuardedAfcConnection> m_afc;
    // Where m_afc opens ("media", "root", "app <bundle identifier>").
    std::string m_afcPlace;
    // One attempt at a time to open a lost connection again (reopenLostAfc).
    std::mutex m_reopenMutex;
    std::atomic<unsigned> m_reopenAttempts{0};
    std::shared_ptr<platform::mobiledevice::Service> m_serviceConnection;
    // The app whose container the connection opened last.
    std::string m_appBundleIdentifier;
    std::unique_ptr<platform::mobiledevice::NotificationProxy> m_notificationProxy;
    std::string m_deviceIdentifier;
    DeviceValues m_values;
    std::string m_statusText;
    std::string m_latestErrorMessage;
    std::string m_progressPrefix;
    std::string m_progressSuffix;

    std::atomic<bool> m_ignoreDeviceEvents{false};
    std::atomic<bool> m_copyInProgress{false};
    std::atomic<std::uint64_t> m_bytesRemaining{0};
    std::atomic<std::uint64_t> m_bytesTotal{0};
    std::atomic<int> m_progressPercent{0};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_afcOpen{false};
    std::atomic<bool> m_jailbroken{false};
    std::atomic<bool> m_wantsMediaPartition{false};
    std::atomic<bool> m_onMediaPartition{false};
    std::atomic<bool> m_onRootPartition{false};
    std::atomic<bool> m_showSyncMessage{false};
    std::atomic<int> m_latestErrorCode{0};
    std::atomic<int> m_iosMajorVersion{0};
    std::atomic<unsigned> m_connections{0};
    std::unique_ptr<BackupToolDriver> m_backupDriver;
    // The connection of the transfer under way (guarded by m_fieldsMutex).
    std::weak_ptr<platform::mobiledevice::GuardedAfcConnection> m_transferConnection;
    std::atomic<std::chrono::milliseconds::rep> m_answerBoundMs{25000};
    std::atomic<std::chrono::microseconds::rep> m_slowAnswerUs{200};
    // Folders the transfer under way has cleared of leftovers, the records of
    // its uploads and the sources it skipped; its thread's own.
    std::unordered_set<std::string> m_clearedDeviceFolders;
    std::unordered_set<std::string> m_clearedLocalFolders;
    std::optional<UploadRecords> m_uploads;
    std::vector<std::string> m_skippedSources;
    // The transfer under way is a batch from the device, whose destinations
    // were free when it was planned: a file that appears there is kept.
    bool m_keepLocalFiles = false;
    // How far the last batch got (lastBatchReach()); its thread's own too.
    BatchReach m_batchReach;
    // The batch under way: its files of at most 1 MiB, whether its lanes were
    // decided on, and its lanes (set and used on its thread; m_fieldsMutex
    // guards them for stopCopying).
    std::size_t m_smallFilesToCopy = 0;
    bool m_lanesDecided = false;
    std::shared_ptr<AfcConnection> m_batchConnection;
    std::shared_ptr<TransferLanes> m_lanes;
};

// A size as the interface shows it: "0 KB", "1 KB", "512 KB", "2 MB", "5.0 GB".
std::string formatSize(std::uint64_t bytes);
