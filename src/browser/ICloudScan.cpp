#include "ICloudScan.h"

#include "SRVDToolKit/PropertyListFile.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {
constexpr std::size_t kPrefixLength = 10;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
} // namespace

std::string iCloudBundleIdentifierOfFolder(const std::string& name)
{
    std::string identifier = name.find('~') == kPrefixLength ? name.substr(kPrefixLength + 1) : name;
    std::replace(identifier.begin(), identifier.end(), '~', '.');
    return identifier;
}

std::vector<iCloudAppEntry> getICloudApps(const iCloudScanFolders& folders, SRVD::ErrorInfo** error)
{
    std::vector<iCloudAppEntry> apps;
    const platform::PlistPtr cache = SRVD::readPropertyListFromFile((folders.cacheFolder + "/apps_cache.plist").c_str(),
                                                                    nullptr);
    if (!cache)
        return apps;
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folders.mobileDocumentsFolder.c_str()));
    if (!dir) {
        // Most computers have no iCloud folder at all: nothing to list, nothing wrong.
        if (error && errno != ENOENT)
            *error = new SRVD::ErrorInfo("Get Apps: Error opening folder \"" + folders.mobileDocumentsFolder + "\"");
        return apps;
    }
    // The file system gives no order; name order makes the later of two
    // folders of one app the same on every scan.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir.get()))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::string bundleId = iCloudBundleIdentifierOfFolder(name);
        const plist_t app = plist_dict_get_item(cache.get(), bundleId.c_str());
        const plist_t bundleName = app && plist_get_node_type(app) == PLIST_DICT
                                       ? plist_dict_get_item(app, "BundleName")
                                       : nullptr;
        if (!bundleName)
            continue;
        char* text = SRVD::convertCFStringToCString(bundleName, nullptr);
        if (!text)
            continue;
        std::string displayName(text);
        std::free(text);
        apps.emplace_back(bundleId, std::move(displayName), folders.mobileDocumentsFolder + "/" + name + "/Documents",
                          folders.cacheFolder + "/" + bundleId + ".png");
    }
    return apps;
}

bool hasICloudApps(const iCloudScanFolders& folders)
{
    return !getICloudApps(folders, nullptr).empty();
}
