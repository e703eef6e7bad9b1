#include "NetworkReachability.h"

#include "platform/Exception.h"
#include "platform/NotificationCenter.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <typeinfo>

namespace SRVD {

namespace {

sockaddr_in ipv4(const char* dotted)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

// Whether the address lies on the subnet of an interface that is up.
bool onLocalSubnet(in_addr_t address)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_netmask || entry->ifa_addr->sa_family != AF_INET ||
            !(entry->ifa_flags & IFF_UP))
            continue;
        const in_addr_t local = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        const in_addr_t mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        found = (local & mask) == (address & mask);
    }
    freeifaddrs(list);
    return found;
}

// Whether the routing table has a way to the address: connecting a UDP socket
// looks the route up and sends nothing.
bool hasRoute(const sockaddr_in& address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in target = address;
    if (target.sin_port == 0)
        target.sin_port = htons(9);
    const bool routed = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    ::close(fd);
    return routed;
}

std::uint32_t flagsForAddress(const sockaddr_in& address)
{
    const in_addr_t any = htonl(INADDR_ANY);
    // The internet at large: any address outside this computer's subnets that
    // the default route would take (a documentation address, never contacted).
    const sockaddr_in probe = address.sin_addr.s_addr == any ? ipv4("192.0.2.1") : address;
    if (!hasRoute(probe))
        return 0;
    std::uint32_t flags = NetworkReachability::Reachable;
    if (address.sin_addr.s_addr != any && onLocalSubnet(address.sin_addr.s_addr))
        flags |= NetworkReachability::IsDirect;
    return flags;
}

std::uint32_t flagsForHost(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || !results)
        return 0;
    const sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(results->ai_addr);
    freeaddrinfo(results);
    return flagsForAddress(address);
}

bool isLinkLocal(const sockaddr_in& address)
{
    return (ntohl(address.sin_addr.s_addr) & 0xFFFF0000u) == 0xA9FE0000u;
}

} // namespace

NetworkReachability::NetworkReachability() = default;

NetworkReachability::NetworkReachability(Target target, bool localWiFi)
    : m_localWiFi(localWiFi), m_reachability(std::move(target))
{
}

NetworkReachability::~NetworkReachability()
{
    stopNotifier();
}

std::unique_ptr<NetworkReachability> NetworkReachability::networkReachabilityWithHostName(const QString& hostName)
{
    const QByteArray name = hostName.toUtf8();
    if (name.isEmpty() || name.size() > NI_MAXHOST || name.contains('\0'))
        return nullptr;
    return std::unique_ptr<NetworkReachability>(new NetworkReachability(name.toStdString()));
}

std::unique_ptr<NetworkReachability> NetworkReachability::networkReachabilityWithAddress(const sockaddr_in& address)
{
    if (address.sin_family != AF_INET)
        return nullptr;
    return std::unique_ptr<NetworkReachability>(new NetworkReachability(address));
}

std::unique_ptr<NetworkReachability> NetworkReachability::networkReachabilityForInternetConnection()
{
    return networkReachabilityWithAddress(ipv4("0.0.0.0"));
}

std::unique_ptr<NetworkReachability> NetworkReachability::networkReachabilityForLocalWiFi()
{
    return std::unique_ptr<NetworkReachability>(new NetworkReachability(ipv4("169.254.0.0"), true));
}

bool NetworkReachability::startNotifier()
{
    if (std::holds_alternative<std::monostate>(m_reachability))
        return false;
    if (m_notifier)
        return true;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    m_netlink = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        drainChanges();
        changeCallback(this);
    });
    return true;
}

void NetworkReachability::stopNotifier()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_netlink >= 0)
        ::close(m_netlink);
    m_netlink = -1;
}

void NetworkReachability::drainChanges()
{
    char buffer[8192];
    while (::recv(m_netlink, buffer, sizeof buffer, 0) > 0) {
    }
}

void NetworkReachability::changeCallback(NetworkReachability* context)
{
    if (!context || typeid(*context) != typeid(NetworkReachability))
        return;
    platform::NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(changedNotification), context);
}

const NetworkReachability::Target& NetworkReachability::checkedTarget() const
{
    if (std::holds_alternative<std::monostate>(m_reachability))
        throw platform::Exception("ExceptionInvalidNetworkReachabilityInstance",
                                  "SCNetworkReachabilityRef object is NULL");
    return m_reachability;
}

std::uint32_t NetworkReachability::flags() const
{
    const Target& target = checkedTarget();
    if (const auto* host = std::get_if<std::string>(&target))
        return flagsForHost(*host);
    const sockaddr_in& address = std::get<sockaddr_in>(target);
    if (isLinkLocal(address)) {
        // The link-local network is there when an interface holds such an address.
        return onLocalSubnet(address.sin_addr.s_addr) ? std::uint32_t(Reachable | IsDirect) : 0u;
    }
    return flagsForAddress(address);
}

bool NetworkReachability::connectionRequired() const
{
    return (flags() & ConnectionRequired) != 0;
}

int NetworkReachability::currentReachabilityStatus() const
{
    const std::uint32_t current = flags();
    return m_localWiFi ? localWiFiStatusForFlags(current) : networkStatusForFlags(current);
}

int NetworkReachability::localWiFiStatusForFlags(std::uint32_t flags)
{
    return (flags & Reachable) && (flags & IsDirect) ? 1 : 0;
}

int NetworkReachability::networkStatusForFlags(std::uint32_t flags)
{
    if (!(flags & Reachable))
        return 0;
    if (!(flags & ConnectionRequired))
        return 1;
    if ((flags & (ConnectionOnDemand | ConnectionOnTraffic)) && !(flags & InterventionRequired))
        return 1;
    if (flags & IsDirect)
        return 2;
    return 0;
}

} // namespace SRVD
