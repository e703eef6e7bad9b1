#include "SimulatedDevice.h"

#include "SimulatedAfcConnection.h"
#include "SimulatedNotificationProxy.h"
#include "SimulatedPartition.h"
#include "SimulatedService.h"

#include "platform/AtomicFile.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

namespace platform::mobiledevice {

namespace {
constexpr const char* kMediaService = "com.apple.afc";
constexpr const char* kRootService = "com.apple.afc2";
constexpr const char* kHouseArrestService = "com.apple.mobile.house_arrest";
constexpr const char* kNotificationProxyService = "com.apple.mobile.notification_proxy";
constexpr const char* kInstallationProxyService = "com.apple.mobile.installation_proxy";
constexpr const char* kSpringboardService = "com.apple.springboardservices";
// Services the simulated device carries out without a file system of their own.
constexpr const char* kOtherServices[] = {
    kHouseArrestService, kNotificationProxyService, kInstallationProxyService,
    kSpringboardService, "com.apple.mobilebackup2",
};

constexpr std::size_t kMaxIconSize = 16 * 1024 * 1024;

std::string lastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return std::filesystem::path(path).filename().string();
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A bundle identifier names a folder and a file: it must be one plain component.
bool isSafeBundleIdentifier(const std::string& id)
{
    return !id.empty() && id.size() <= 255 && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}
} // namespace

SimulatedDevice::SimulatedDevice(std::string folder)
    : m_folder(std::move(folder)), m_identifier(lastComponent(m_folder)), m_faults(m_folder + "/faults.plist"),
      m_devicePlist(m_folder + "/device.plist")
{
    plist_t plist = devicePlistLocked();
    if (plistUInt(plist, "InterfaceType").value_or(1) == 2)
        m_interfaceType = InterfaceType::Network;
    m_paired = plistBool(plist, "Paired").value_or(true);
}

SimulatedDevice::~SimulatedDevice() = default;

plist_t SimulatedDevice::devicePlistLocked()
{
    m_devicePlist.refresh();
    return m_devicePlist.root();
}

bool SimulatedDevice::connect()
{
    const auto faults = m_faults.request();
    std::lock_guard lock(m_mutex);
    if (!isPluggedIn() || faults->failConnect)
        return false;
    m_connected = true;
    return true;
}

void SimulatedDevice::disconnect()
{
    m_faults.request();
    std::lock_guard lock(m_mutex);
    m_connected = false;
    m_sessionActive = false;
}

bool SimulatedDevice::isPaired()
{
    m_faults.request();
    std::lock_guard lock(m_mutex);
    return isPluggedIn() && m_paired;
}

bool SimulatedDevice::pair()
{
    const auto faults = m_faults.request();
    std::lock_guard lock(m_mutex);
    if (!isPluggedIn() || !m_connected || faults->passcodeLocked ||
        plistBool(devicePlistLocked(), "PasscodeLocked").value_or(false))
        return false;
    m_paired = true;
    return true;
}

bool SimulatedDevice::pairingValidLocked(const SimulatedFaultSettings& faults)
{
    return m_paired && !faults.pairingNeverValidates && plistBool(devicePlistLocked(), "PairingValid").value_or(true);
}

bool SimulatedDevice::validatePairing()
{
    const auto faults = m_faults.request();
    std::lock_guard lock(m_mutex);
    return isPluggedIn() && m_connected && pairingValidLocked(*faults);
}

bool SimulatedDevice::startSession()
{
    const auto faults = m_faults.request();
    std::lock_guard lock(m_mutex);
    if (!isPluggedIn() || !m_connected || faults->failSessionStart || !pairingValidLocked(*faults))
        return false;
    m_sessionActive = true;
    return true;
}

void SimulatedDevice::stopSession()
{
    m_faults.request();
    std::lock_guard lock(m_mutex);
    m_sessionActive = false;
}

bool SimulatedDevice::readyForServicesLocked() const
{
    return isPluggedIn() && m_connected && m_sessionActive;
}

PlistPtr SimulatedDevice::copyValue(const std::string& key)
{
    m_faults.request();
    std::lock_guard lock(m_mutex);
    if (!isPluggedIn() || !m_connected)
        return nullptr;
    plist_t values = plist_dict_get_item(devicePlistLocked(), "Values");
    if (!values || plist_get_node_type(values) != PLIST_DICT)
        return nullptr;
    plist_t value = plist_dict_get_item(values, key.c_str());
    return PlistPtr(value ? plist_copy(value) : nullptr);
}

std::shared_ptr<Service> SimulatedDevice::startService(const std::string& name)
{
    const auto faults = m_faults.request();
    std::lock_guard lock(m_mutex);
    if (!readyForServicesLocked() || faults->failsService(name))
        return nullptr;
    std::string folder;
    if (name == kMediaService)
        folder = m_folder + "/Media";
    else if (name == kRootService)
        folder = m_folder + "/Root";
    else if (std::find(std::begin(kOtherServices), std::end(kOtherServices), name) == std::end(kOtherServices))
        return nullptr;
    if (!folder.empty() && !isDirectory(folder))
        return nullptr;
    return std::make_shared<SimulatedService>(name, this, folder);
}

std::shared_ptr<Service> SimulatedDevice::startHouseArrestService(const std::string& bundleIdentifier)
{
    const auto faults = m_faults.request();
    std::lock_guard lock(m_mutex);
    if (!readyForServicesLocked() || faults->failHouseArrest || faults->failsService(kHouseArrestService) ||
        !isSafeBundleIdentifier(bundleIdentifier))
        return nullptr;
    plist_t apps = plist_dict_get_item(devicePlistLocked(), "Applications");
    const std::string container = m_folder + "/Apps/" + bundleIdentifier;
    if (!apps || plist_get_node_type(apps) != PLIST_DICT || !plist_dict_get_item(apps, bundleIdentifier.c_str()) ||
        !isDirectory(container))
        return nullptr;
    return std::make_shared<SimulatedService>(kHouseArrestService, this, container);
}

std::shared_ptr<AfcConnection> SimulatedDevice::openAfc(const std::shared_ptr<Service>& service)
{
    const auto simulated = std::dynamic_pointer_cast<SimulatedService>(service);
    if (!isPluggedIn() || !simulated || simulated->device() != this || simulated->folder().empty() ||
        m_faults.request()->failAfcOpen)
        return nullptr;
    SimulatedPartition partition(simulated->folder());
    if (!partition.isValid())
        return nullptr;
    auto connection = std::make_shared<SimulatedAfcConnection>(shared_from_this(), std::move(partition));
    std::lock_guard lock(m_mutex);
    if (!isPluggedIn())
        return nullptr;
    std::erase_if(m_connections, [](const auto& weak) { return weak.expired(); });
    m_connections.push_back(connection);
    return connection;
}

std::unique_ptr<NotificationProxy> SimulatedDevice::startNotificationProxy()
{
    const auto faults = m_faults.request();
    std::lock_guard lock(m_mutex);
    if (!readyForServicesLocked() || faults->failNotificationProxy || faults->failsService(kNotificationProxyService))
        return nullptr;
    auto proxy = std::make_unique<SimulatedNotificationProxy>(shared_from_this());
    m_proxies.push_back(proxy.get());
    return proxy;
}

void SimulatedDevice::removeProxy(SimulatedNotificationProxy* proxy)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_proxies, proxy);
}

PlistPtr SimulatedDevice::lookupApplications()
{
    const auto faults = m_faults.request();
    std::lock_guard lock(m_mutex);
    if (!readyForServicesLocked() || faults->failAppLookup || faults->failsService(kInstallationProxyService))
        return nullptr;
    plist_t apps = plist_dict_get_item(devicePlistLocked(), "Applications");
    if (!apps || plist_get_node_type(apps) != PLIST_DICT)
        return PlistPtr(plist_new_dict());
    return PlistPtr(plist_copy(apps));
}

IconReply SimulatedDevice::iconPNGData(const std::string& bundleIdentifier)
{
    const auto faults = m_faults.request();
    {
        std::lock_guard lock(m_mutex);
        if (!readyForServicesLocked() || faults->failIcons || faults->failsService(kSpringboardService))
            return {IconOutcome::ConnectFailed, {}};
    }
    // Like the device, a reply without an icon for an app that has none.
    std::string png;
    if (!isSafeBundleIdentifier(bundleIdentifier) ||
        !readWholeFile(m_folder + "/Icons/" + bundleIdentifier + ".png", png, kMaxIconSize))
        return {IconOutcome::NoPngData, {}};
    return {IconOutcome::Delivered, std::move(png)};
}

void SimulatedDevice::fileSystemInfo(const std::string& partitionFolder, AfcInfo& info)
{
    std::lock_guard lock(m_mutex);
    plist_t plist = devicePlistLocked();
    if (const auto model = plistString(plist, "Model"))
        info["Model"] = *model;
    struct statvfs fs {};
    const bool haveHost = ::statvfs(partitionFolder.c_str(), &fs) == 0;
    const auto total = plistUInt(plist, "FSTotalBytes");
    const auto free = plistUInt(plist, "FSFreeBytes");
    if (total || haveHost)
        info["FSTotalBytes"] = std::to_string(total ? *total : std::uint64_t(fs.f_blocks) * fs.f_frsize);
    if (free || haveHost)
        info["FSFreeBytes"] = std::to_string(free ? *free : std::uint64_t(fs.f_bavail) * fs.f_frsize);
    info["FSBlockSize"] = std::to_string(haveHost ? fs.f_bsize : 4096);
}

void SimulatedDevice::unplug()
{
    if (!m_pluggedIn.exchange(false, std::memory_order_acq_rel))
        return;
    std::vector<std::shared_ptr<SimulatedAfcConnection>> connections;
    RemovalHandler handler;
    {
        std::lock_guard lock(m_mutex);
        m_connected = false;
        m_sessionActive = false;
        for (const auto& weak : m_connections) {
            if (auto connection = weak.lock())
                connections.push_back(std::move(connection));
        }
        m_connections.clear();
        for (SimulatedNotificationProxy* proxy : m_proxies)
            proxy->deviceWentAway();
        handler = m_removalHandler;
    }
    for (const auto& connection : connections)
        connection->drop();
    if (handler)
        handler(weak_from_this().lock());
}

void SimulatedDevice::postNotification(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (!isPluggedIn())
        return;
    for (SimulatedNotificationProxy* proxy : m_proxies)
        proxy->deliver(name);
}

void SimulatedDevice::setRemovalHandler(RemovalHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_removalHandler = std::move(handler);
}

} // namespace platform::mobiledevice
