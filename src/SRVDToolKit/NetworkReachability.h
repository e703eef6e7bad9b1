#pragma once

#include <QObject>
#include <QString>

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

class QSocketNotifier;

namespace SRVD {

// Whether a host, an address, the internet at large or the link-local network
// can be reached without setting up a connection first, judged from the
// routing of this computer: a host name must resolve; an address must have a
// route (found by connecting a UDP socket, which sends nothing); it is direct
// when it lies on the subnet of an interface. Changes of links, addresses and
// routes are posted as "NetworkReachabilityChangedNotification" on the
// program's default notification centre, from the thread that started the
// notifier.
class NetworkReachability : public QObject {
    Q_OBJECT
public:
    enum Flag : std::uint32_t {
        Reachable = 2,
        ConnectionRequired = 4,
        ConnectionOnTraffic = 8,
        InterventionRequired = 16,
        ConnectionOnDemand = 32,
        IsDirect = 0x20000,
    };
    static constexpr const char* changedNotification = "NetworkReachabilityChangedNotification";

    // An object without a target: its status queries throw.
    NetworkReachability();
    ~NetworkReachability() override;

    // Null for a name that cannot be a host name.
    static std::unique_ptr<NetworkReachability> networkReachabilityWithHostName(const QString& hostName);
    static std::unique_ptr<NetworkReachability> networkReachabilityWithAddress(const sockaddr_in& address);
    static std::unique_ptr<NetworkReachability> networkReachabilityForInternetConnection();
    static std::unique_ptr<NetworkReachability> networkReachabilityForLocalWiFi();

    // Watches for changes on the calling thread's event loop.
    bool startNotifier();
    void stopNotifier();

    // Both throw platform::Exception "ExceptionInvalidNetworkReachabilityInstance"
    // for an object without a target.
    bool connectionRequired() const;
    // 0 not reachable, 1 reachable, 2 reachable over a direct link.
    int currentReachabilityStatus() const;

    static int localWiFiStatusForFlags(std::uint32_t flags);
    static int networkStatusForFlags(std::uint32_t flags);

    // What a change tells: posts the notification when the context is
    // exactly a NetworkReachability (not a subclass).
    static void changeCallback(NetworkReachability* context);

private:
    using Target = std::variant<std::monostate, std::string, sockaddr_in>;

    explicit NetworkReachability(Target target, bool localWiFi = false);
    const Target& checkedTarget() const;
    // 0 when the target cannot be resolved or routed.
    std::uint32_t flags() const;
    void drainChanges();

    bool m_localWiFi = false;
    Target m_reachability;
    int m_netlink = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace SRVD
