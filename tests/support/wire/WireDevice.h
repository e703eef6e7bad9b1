#pragma once

#include "WireConnection.h"

#include "platform/Plist.h"
#include "platform/mobiledevice/simulated/SimulatedAfcConnection.h"
#include "platform/mobiledevice/simulated/SimulatedDevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A device on the other side of the wire, for the libimobiledevice backend: it
// answers the usbmuxd socket protocol on a unix socket of its own (found
// through USBMUXD_SOCKET_ADDRESS="UNIX:<path>"), lockdown on its port with
// pairing and the TLS switch, and the file service, app containers,
// notification relay, icon and app-listing services behind it. Its files,
// values and fault switches come from a simulated device folder, so one
// fixture serves both backends; it keeps the host's pair records in memory.
class WireDevice {
public:
    // Faults of the wire itself, besides those of the device folder.
    struct Faults {
        // The next Pair request is refused as on a locked device.
        bool refusePairingOnce = false;
        // After this many more bytes of file data, the file connection
        // carrying them is dropped without an answer.
        std::optional<std::uint64_t> dropAfterBytes;
        // After this many more bytes of file data, the file connection
        // carrying them stops answering while the link stays up: it takes
        // every byte sent and answers nothing until the host hangs up.
        std::optional<std::uint64_t> stallAfterBytes;
        // While set, each file connection stops answering at the next request
        // it receives, the same way: a device that stopped answering while it
        // stays connected. Connections opened once it is off answer again.
        bool stallFileRequests = false;
        // The next request on a file connection is not answered: the device
        // drops the connection carrying it while it stays connected.
        bool dropNextFileRequest = false;
        // File-service requests of this operation code (and path, when one is
        // given) are answered with this status code.
        struct AfcStatus {
            std::uint64_t operation = 0;
            std::string path;
            std::uint64_t code = 0;
        };
        std::optional<AfcStatus> afcStatus;
        // Reported as "ProductVersion" instead of the folder's value.
        std::string productVersion;
        // How the icon service answers.
        enum class IconAnswer { Icon, HangUp, NotADictionary } iconAnswer = IconAnswer::Icon;
        // A backup is cut once this many more of its files have gone to the
        // computer (0: before the first): the device goes away, as when its
        // cable is pulled.
        std::optional<std::size_t> cutBackupAfterFiles;
        // Each file-service request is answered this long after it arrived,
        // as by a device over USB (each connection waits for its own).
        std::chrono::microseconds answerDelay{0};
    };

    static constexpr std::uint16_t kLockdownPort = 62078;

    WireDevice(std::string socketPath, std::string deviceFolder);
    ~WireDevice();
    WireDevice(const WireDevice&) = delete;
    WireDevice& operator=(const WireDevice&) = delete;

    // Listens on the socket with the device plugged in; false when the socket
    // cannot be made.
    bool start();
    // Hangs up every connection and waits for them.
    void stop();

    // What USBMUXD_SOCKET_ADDRESS must say.
    std::string socketAddress() const { return "UNIX:" + m_socketPath; }
    const std::string& identifier() const { return m_identifier; }

    // Pulls the cable: listeners hear of the detach, the device's connections drop.
    void unplug();
    // Plugs it in again under a new device number, with its folder read afresh.
    void plugIn();
    bool isPluggedIn() const;
    // How many times it was plugged in, the first included; a restart after
    // a restore counts too.
    unsigned plugCount() const;

    // Sends a notification to the relays that observe it.
    void postNotification(const std::string& name);
    void updateFaults(const std::function<void(Faults&)>& change);

    // The computer's stored pair record for the device (what usbmuxd keeps).
    bool hasPairRecord() const;
    // The device forgets every computer it trusted, as after "Reset Warnings".
    void forgetTrustedHosts();
    // Connections to device ports opened so far.
    std::size_t deviceConnectionCount() const { return m_deviceConnectionCount.load(); }
    // File connections that stopped answering so far (stallAfterBytes,
    // stallFileRequests), and those of them the host has hung up since (or
    // stop() has).
    std::size_t stalledConnectionCount() const { return m_stalledConnectionCount.load(); }
    std::size_t hungUpStallCount() const { return m_hungUpStallCount.load(); }
    // File-service requests received so far, by operation name; cleared by the second.
    std::map<std::string, std::uint64_t> afcRequestCounts() const;
    void clearAfcRequestCounts();

private:
    struct Client {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    struct PendingService {
        std::string name;
        std::shared_ptr<platform::mobiledevice::Service> service;
    };

    void acceptLoop();
    void serveClient(const std::shared_ptr<WireConnection>& connection);
    bool answerMux(WireConnection& connection, std::uint32_t tag, plist_t message);
    void connectToPort(const std::shared_ptr<WireConnection>& connection, std::uint32_t tag, plist_t request);
    void listen(const std::shared_ptr<WireConnection>& connection, std::uint32_t tag);

    void serveLockdown(WireConnection& connection);
    platform::PlistPtr lockdownAnswer(WireConnection& connection, plist_t request, const std::string& type,
                                      bool& startTls, bool& endTls, std::string& sessionHost);
    platform::PlistPtr getValue(plist_t request);
    platform::PlistPtr devicePlist() const;
    platform::PlistPtr valueSet(const std::string& domain, const std::string& key) const;
    platform::PlistPtr folderValue(const std::optional<std::string>& domain, const std::optional<std::string>& key);
    platform::PlistPtr pair(plist_t request);
    platform::PlistPtr unpair(plist_t request);
    platform::PlistPtr setValue(plist_t request);
    platform::PlistPtr startService(plist_t request, bool inSession);

    void serveService(WireConnection& connection, const PendingService& started);
    void serveBackup(WireConnection& connection);
    // Goes away and comes back a moment later, unless the wire stops meanwhile.
    void restart();
    void serveFiles(WireConnection& connection, platform::mobiledevice::SimulatedAfcConnection& files,
                    std::string onlyBelow = {});
    // Takes every byte the host sends and answers nothing, until it hangs up.
    void stall(WireConnection& connection);
    void serveHouseArrest(WireConnection& connection);
    void serveNotifications(WireConnection& connection);
    void serveApplications(WireConnection& connection);
    void serveIcons(WireConnection& connection);

    std::shared_ptr<platform::mobiledevice::SimulatedDevice> simulated() const;
    std::string escrowBag() const { return "escrow bag of " + m_identifier; }
    void sendEvent(plist_t event);
    platform::PlistPtr attachedMessage() const;
    Faults faults() const;

    const std::string m_socketPath;
    const std::string m_folder;
    const std::string m_identifier;
    const std::string m_systemBuid;

    int m_listenFd = -1;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};
    // Wakes a restart's wait when the wire stops.
    std::condition_variable m_stopped;

    mutable std::mutex m_mutex;
    std::vector<Client> m_clients;
    std::set<std::shared_ptr<WireConnection>> m_openConnections;
    std::set<std::shared_ptr<WireConnection>> m_deviceConnections;
    std::set<std::shared_ptr<WireConnection>> m_listeners;
    std::shared_ptr<platform::mobiledevice::SimulatedDevice> m_simulated;
    std::uint32_t m_deviceNumber = 0;
    bool m_pluggedIn = false;
    std::map<std::string, std::string> m_pairRecords;          // udid -> record bytes
    std::map<std::string, std::string> m_trustedHosts;         // HostID -> device certificate
    std::map<std::uint16_t, PendingService> m_pendingServices; // port -> service
    // Values set by the computer, by domain ("" for none) and key, over the folder's.
    std::map<std::pair<std::string, std::string>, platform::PlistPtr> m_setValues;
    std::uint16_t m_nextPort = 49152;
    Faults m_faults;
    std::atomic<std::size_t> m_deviceConnectionCount{0};
    std::atomic<std::size_t> m_stalledConnectionCount{0};
    std::atomic<std::size_t> m_hungUpStallCount{0};
    std::map<std::uint64_t, std::uint64_t> m_afcRequests; // operation code -> requests; under m_mutex
};

} // namespace testsupport
