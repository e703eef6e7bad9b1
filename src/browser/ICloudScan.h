#pragma once

#include "SRVDToolKit/ErrorInfo.h"

#include <string>
#include <vector>

// Where the scan of iCloud app folders looks.
struct iCloudScanFolders {
    // Holds "apps_cache.plist" and the app icons "<bundle id>.png".
    std::string cacheFolder;
    // The user's "Library/Mobile Documents", one folder per app.
    std::string mobileDocumentsFolder;
};

// One app folder whose app the apps cache knows.
class iCloudAppEntry {
public:
    iCloudAppEntry(std::string bundleId, std::string bundleName, std::string documentFolderPath, std::string iconPath)
        : m_bundleId(std::move(bundleId)), m_bundleName(std::move(bundleName)),
          m_documentFolderPath(std::move(documentFolderPath)), m_iconPath(std::move(iconPath))
    {
    }

    const std::string& bundleId() const { return m_bundleId; }
    const std::string& bundleName() const { return m_bundleName; }
    const std::string& documentFolderPath() const { return m_documentFolderPath; }
    const std::string& iconPath() const { return m_iconPath; }

private:
    std::string m_bundleId;
    std::string m_bundleName;
    std::string m_documentFolderPath;
    std::string m_iconPath;
};

// The app folders of `folders.mobileDocumentsFolder` whose bundle identifier
// is in the apps cache, in name order. No cache or no documents folder gives
// none, silently; a documents folder that cannot be opened gives none and an
// error record in the slot, when one is given (the caller deletes it).
std::vector<iCloudAppEntry> getICloudApps(const iCloudScanFolders& folders, SRVD::ErrorInfo** error);
bool hasICloudApps(const iCloudScanFolders& folders);
// The bundle identifier a folder's name stands for: a 10-character prefix and
// "~" are dropped, and each "~" stands for ".".
std::string iCloudBundleIdentifierOfFolder(const std::string& name);
