// The session's list of installed apps and their icon cache.
#include "iOSDevice.h"

#include "PathFunctions.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/AtomicFile.h"

#include <sys/stat.h>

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

    platform::forEachDictItem(answer.get(), [&](const std::string&, plist_t app) {
        if (plist_get_node_type(app) != PLIST_DICT)
            return;
        const bool wanted = allUserApps ? platform::plistString(app, "ApplicationType") == "User"
                                        : platform::plistBool(app, "UIFileSharingEnabled").value_or(false);
        const auto identifier = platform::plistString(app, "CFBundleIdentifier");
        const auto displayName = platform::plistString(app, "CFBundleDisplayName");
        const auto bundleName = platform::plistString(app, "CFBundleName");
        if (!wanted || !identifier || !isUsableBundleIdentifier(*identifier) || (!displayName && !bundleName))
            return;
        const std::string name = displayName ? *displayName : *bundleName;
        const std::string version = platform::plistString(app, "CFBundleVersion").value_or("");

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
    });
    SRVD::writePropertyListToFile(cachePath.c_str(), cache.get(), nullptr);
    return true;
}

namespace {
// Why an icon request that did not deliver failed, step by step.
const char* iconFailureText(platform::mobiledevice::IconOutcome outcome)
{
    using platform::mobiledevice::IconOutcome;
    switch (outcome) {
    case IconOutcome::SendFailed: return "getApplicationIcon: Error sending message to Springboard service.";
    case IconOutcome::ReceiveFailed: return "getApplicationIcon: Error receiving message from Springboard service.";
    case IconOutcome::NoReply: return "getApplicationIcon: Error reading message from Springboard service.";
    case IconOutcome::NoPngData: return "getApplicationIcon: Error retrieving CFData.";
    case IconOutcome::ConnectFailed:
    case IconOutcome::Delivered: break;
    }
    return "getApplicationIcon: Connection failed. Error connecting to Springboard service.";
}
} // namespace

bool iOSDevice::getApplicationIcon(const std::string& iconPath, const std::string& bundleIdentifier)
{
    using platform::mobiledevice::IconOutcome;
    using platform::mobiledevice::IconReply;
    {
        std::lock_guard lock(m_fieldsMutex);
        m_serviceConnection.reset();
    }
    const std::shared_ptr<Device> device = currentDevice();
    const bool session = device && device->startSession();
    const IconReply reply = device ? device->iconPNGData(bundleIdentifier) : IconReply{IconOutcome::ConnectFailed, {}};
    if (session)
        device->stopSession();
    if (reply.outcome != IconOutcome::Delivered)
        return fail(iOSDeviceErrorAppIcon, iconFailureText(reply.outcome));
    if (reply.png.empty())
        return fail(iOSDeviceErrorAppIcon, "getApplicationIcon: Error retrieving buffer.");
    if (!platform::writeFileAtomically(iconPath, reply.png.data(), reply.png.size()))
        return fail(iOSDeviceErrorAppIcon, "getApplicationIcon: Error writing buffer to file.");
    return true;
}
