// The session's list of installed apps and their icon cache.
#include "iOSDevice.h"

#include "PathFunctions.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/AtomicFile.h"

#include <sys/stat.h>

namespace {
// Bundle identifiers become file names in the cache: only plain names qualify.
bool usableIdentifier(const std::string& identifier)
{
    return isSafeEntryName(identifier) && identifier.size() <= 200;
}

bool isTrue(plist_t node)
{
    if (!node)
        return false;
    if (plist_get_node_type(node) == PLIST_BOOLEAN) {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    return false;
}
} // namespace

bool iOSDevice::getApplications(bool allUserApps, std::vector<InstalledApp>& apps)
{
    apps.clear();
    const std::string cachePath = m_cacheFolder + "/apps_cache.plist";
    platform::PlistPtr cache = SRVD::readPropertyListFromFile(cachePath.c_str(), nullptr);
    if (!cache)
        cache.reset(plist_new_dict());

    const std::shared_ptr<Device> device = currentDevice();
    platform::PlistPtr answer;
    if (device) {
        const bool session = startSessionOrReconnect(device);
        answer = device->lookupApplications();
        if (session)
            device->stopSession();
    }
    if (!answer || plist_get_node_type(answer.get()) != PLIST_DICT)
        return fail(iOSDeviceErrorAppList, "Error retrieving applications list.");

    plist_dict_iter it = nullptr;
    plist_dict_new_iter(answer.get(), &it);
    for (;;) {
        char* key = nullptr;
        plist_t app = nullptr;
        plist_dict_next_item(answer.get(), it, &key, &app);
        if (!key)
            break;
        std::free(key);
        if (!app || plist_get_node_type(app) != PLIST_DICT)
            continue;
        const bool wanted = allUserApps ? platform::plistString(app, "ApplicationType") == "User"
                                        : isTrue(plist_dict_get_item(app, "UIFileSharingEnabled"));
        const auto identifier = platform::plistString(app, "CFBundleIdentifier");
        const auto displayName = platform::plistString(app, "CFBundleDisplayName");
        const auto bundleName = platform::plistString(app, "CFBundleName");
        if (!wanted || !identifier || !usableIdentifier(*identifier) || (!displayName && !bundleName))
            continue;
        const std::string name = displayName ? *displayName : *bundleName;
        const std::string version = platform::plistString(app, "CFBundleVersion").value_or("");

        if (*identifier == "com.Sorvide.Ostrane")
            m_ostraneAppPresent = true;
        if (*identifier == "com.Sorvide.NodalixPro")
            m_nodalixProAppPresent = true;

        const std::string iconPath = m_cacheFolder + "/" + *identifier + ".png";
        plist_t cached = plist_dict_get_item(cache.get(), identifier->c_str());
        struct stat st;
        if (::stat(iconPath.c_str(), &st) != 0 || !cached || platform::plistString(cached, "BundleVersion") != version)
            getApplicationIcon(iconPath, *identifier); // an app without an icon is still listed

        apps.push_back({*identifier, name});
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "BundleName", plist_new_string(name.c_str()));
        plist_dict_set_item(entry, "BundleVersion", plist_new_string(version.c_str()));
        plist_dict_set_item(cache.get(), identifier->c_str(), entry);
    }
    std::free(it);
    SRVD::writePropertyListToFile(cachePath.c_str(), cache.get(), nullptr);
    return true;
}

bool iOSDevice::getApplicationIcon(const std::string& iconPath, const std::string& bundleIdentifier)
{
    {
        std::lock_guard lock(m_fieldsMutex);
        m_serviceConnection.reset();
    }
    const std::shared_ptr<Device> device = currentDevice();
    const bool session = device && device->startSession();
    const std::optional<std::string> png = device ? device->iconPNGData(bundleIdentifier) : std::nullopt;
    if (session)
        device->stopSession();
    if (!png)
        return fail(iOSDeviceErrorAppIcon,
                    "getApplicationIcon: Connection failed. Error connecting to Springboard service.");
    if (png->empty())
        return fail(iOSDeviceErrorAppIcon, "getApplicationIcon: Error retrieving buffer.");
    if (!platform::writeFileAtomically(iconPath, png->data(), png->size()))
        return fail(iOSDeviceErrorAppIcon, "getApplicationIcon: Error writing buffer to file.");
    return true;
}
