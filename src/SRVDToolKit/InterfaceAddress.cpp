#include "InterfaceAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace SRVD {

namespace {

constexpr std::size_t kAddressSize = 16;

bool fromInterfaceList(const char* interfaceName, char* address)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP) ||
            std::strcmp(entry->ifa_name, interfaceName) != 0)
            continue;
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        found = inet_ntop(AF_INET, &ipv4->sin_addr, address, kAddressSize) != nullptr;
    }
    freeifaddrs(list);
    return found;
}

// The older interface-configuration request, for systems whose address list
// lacks the interface.
bool fromInterfaceConfiguration(int family, const char* interfaceName, char* address)
{
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    ifreq records[100];
    ifconf configuration{};
    configuration.ifc_len = sizeof records;
    configuration.ifc_req = records;
    bool found = false;
    if (::ioctl(fd, SIOCGIFCONF, &configuration) == 0) {
        const int count = configuration.ifc_len / static_cast<int>(sizeof(ifreq));
        for (int i = 0; i < count && !found; ++i) {
            if (std::strncmp(records[i].ifr_name, interfaceName, IFNAMSIZ) != 0 ||
                records[i].ifr_addr.sa_family != family)
                continue;
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(&records[i].ifr_addr);
            found = inet_ntop(family, &ipv4->sin_addr, address, kAddressSize) != nullptr;
        }
    }
    ::close(fd);
    return found;
}

} // namespace

int interfaceIPv4Address(int family, const char* interfaceName, char* address)
{
    std::memset(address, 0, kAddressSize);
    if (!interfaceName)
        return 1;
    if (fromInterfaceList(interfaceName, address) || fromInterfaceConfiguration(family, interfaceName, address))
        return 0;
    std::memset(address, 0, kAddressSize);
    return 1;
}

} // namespace SRVD
