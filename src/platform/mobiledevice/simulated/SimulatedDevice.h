#pragma once

#include "SimulatedFaults.h"
#include "WatchedPlistFile.h"

#include "platform/mobiledevice/Device.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::mobiledevice {

class SimulatedAfcConnection;
class SimulatedNotificationProxy;

// A device simulated by a folder, <devices>/<udid>/, whose name is its identifier:
//
//   device.plist       a dictionary:
//     "Values"           dictionary   what copyValue() answers: "UniqueDeviceID",
//                                     "DeviceName", "DeviceClass", "ProductType",
//                                     "ProductVersion", "BuildVersion", "SerialNumber",
//                                     "PhoneNumber", "WiFiAddress", "ModelNumber", ...
//     "Model"            string       the file service's "Model" ("iPhone4,1")
//     "InterfaceType"    integer      1 USB (default), 2 network (read at plug-in)
//     "Paired"           bool         paired with this computer already (default true;
//                                     read when the device is plugged in)
//     "PairingValid"     bool         the pairing validates (default true)
//     "PasscodeLocked"   bool         pairing fails as on a locked device (default false)
//     "Applications"     dictionary   bundle identifier -> attributes (CFBundleIdentifier,
//                                     CFBundleDisplayName, CFBundleName, CFBundleVersion,
//                                     ApplicationType "User"/"System", UIFileSharingEnabled)
//     "FSTotalBytes", "FSFreeBytes"  integers   the space reported; the host's otherwise
//     "BackupEncrypted"  bool         backups of the device are encrypted
//     "BackupPassword"   string       their password
//   faults.plist       fault switches (SimulatedFaultSettings)
//   Media/             the media partition ("com.apple.afc")
//   Root/              the root file system ("com.apple.afc2"); present = jailbroken
//   Apps/<bundle id>/  app containers (house arrest)
//   Icons/<bundle id>.png           home-screen icons
//   BackupSource/<Domain>/<path>    what a backup of the device captures
//
// device.plist is read again when it changes. The device must be owned by a
// std::shared_ptr (its connections keep it alive). Like a real device it is strict:
// services need a connection, a valid pairing and a session, paths never leave
// their partition, and once unplugged every call fails, also on its open
// connections.
class SimulatedDevice : public Device, public std::enable_shared_from_this<SimulatedDevice> {
public:
    using RemovalHandler = std::function<void(const std::shared_ptr<SimulatedDevice>&)>;

    explicit SimulatedDevice(std::string folder);
    ~SimulatedDevice() override;

    std::string identifier() const override { return m_identifier; }
    InterfaceType interfaceType() const override { return m_interfaceType; }

    bool connect() override;
    void disconnect() override;
    bool isPaired() override;
    bool pair() override;
    bool validatePairing() override;
    bool startSession() override;
    void stopSession() override;

    PlistPtr copyValue(const std::string& key) override;

    std::shared_ptr<Service> startService(const std::string& name) override;
    std::shared_ptr<Service> startHouseArrestService(const std::string& bundleIdentifier) override;
    std::shared_ptr<AfcConnection> openAfc(const std::shared_ptr<Service>& service) override;
    std::unique_ptr<NotificationProxy> startNotificationProxy() override;

    PlistPtr lookupApplications() override;
    IconReply iconPNGData(const std::string& bundleIdentifier) override;

    const std::string& folder() const { return m_folder; }
    SimulatedFaults& faults() { return m_faults; }
    bool isPluggedIn() const { return m_pluggedIn.load(std::memory_order_acquire); }
    // Pulls the cable: open files are closed, proxies fall silent, every later
    // call fails, and the removal handler runs once, on this thread.
    void unplug();
    // Sends a notification to every proxy of the device that observes it.
    void postNotification(const std::string& name);
    void setRemovalHandler(RemovalHandler handler);

private:
    friend class SimulatedAfcConnection;
    friend class SimulatedNotificationProxy;

    // The file service's device information for a partition folder.
    void fileSystemInfo(const std::string& partitionFolder, AfcInfo& info);
    void removeProxy(SimulatedNotificationProxy* proxy);

    bool pairingValidLocked(const SimulatedFaultSettings& faults);
    bool readyForServicesLocked() const;
    plist_t devicePlistLocked();

    const std::string m_folder;
    const std::string m_identifier;
    SimulatedFaults m_faults;
    std::atomic<bool> m_pluggedIn{true};
    InterfaceType m_interfaceType = InterfaceType::USB;

    std::mutex m_mutex;
    WatchedPlistFile m_devicePlist;
    bool m_connected = false;
    bool m_paired = false;
    bool m_sessionActive = false;
    std::vector<std::weak_ptr<SimulatedAfcConnection>> m_connections;
    std::vector<SimulatedNotificationProxy*> m_proxies;
    RemovalHandler m_removalHandler;
};

} // namespace platform::mobiledevice
