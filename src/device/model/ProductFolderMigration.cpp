#include "ProductFolderMigration.h"

#include "device/PathFunctions.h"
#include "device/iOSDevice.h"

#include "SRVDToolKit/PropertyListFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
const char* const kProductFolder = "/Quenbar";
const char* const kOldProductFolder = "/DCIM/Quenbar";

const std::string kCannotMove = "Migration problem: Quenbar cannot move /DCIM/Quenbar to /Quenbar.";
const std::string kEnjoy = "Enjoy Nodalix's File Sharing: copy now files and folders to Nodalix's place on the left "
                           "browser pane.";

bool isTrue(plist_t node)
{
    uint8_t value = 0;
    if (node && plist_get_node_type(node) == PLIST_BOOLEAN)
        plist_get_bool_val(node, &value);
    return value != 0;
}
} // namespace

struct ProductFolderMigration::Edition {
    const char* bundleIdentifier;
    const char* displayName;

    std::string preferencesPath() const { return std::string("/Library/Preferences/") + bundleIdentifier + ".plist"; }
    std::string cannotConnect() const
    {
        return std::string("Migration problem: Quenbar cannot connect to ") + displayName + " mount point.";
    }
};

bool ProductFolderMigration::fail(const std::string& text)
{
    m_statusText = text;
    return false;
}

bool ProductFolderMigration::prepareMigration(const Editions& editions)
{
    m_session.connectToMediaPartition();
    m_session.setLatestErrorMessage("");
    m_statusText.clear();
    const bool oldFolder = m_session.isDirectory(kOldProductFolder);
    const bool folder = m_session.isDirectory(kProductFolder);
    if (oldFolder && !folder && (editions.ostrane || editions.nodalixPro)) {
        m_statusText = "In order to complete installation, Quenbar will now reorganize Nodalix folders.\nThis can "
                       "take few minutes. Click OK to proceed.";
        return true;
    }
    if (oldFolder && !folder)
        m_session.renamePath(kOldProductFolder, kProductFolder);
    else if (!folder)
        m_session.createDirectory(kProductFolder);
    return false;
}

bool ProductFolderMigration::migrateProductFolder(const Editions& editions, const std::string& workFolder)
{
    m_statusText = "Please do not disconnect...";
    m_session.connectToMediaPartition();
    // Only an empty "/Quenbar" made since the question may give way to the old folder.
    if (m_session.isDirectory(kProductFolder) &&
        (!isEmptyDeviceFolder(kProductFolder) || !m_session.removePath(kProductFolder)))
        return fail(kCannotMove);
    if (!m_session.renamePath(kOldProductFolder, kProductFolder))
        return fail(kCannotMove);

    static const Edition ostrane{"com.Sorvide.Ostrane", "Nodalix"};
    static const Edition nodalixPro{"com.Sorvide.NodalixPro", "Nodalix Pro"};
    std::vector<const Edition*> present;
    if (editions.ostrane)
        present.push_back(&ostrane);
    if (editions.nodalixPro)
        present.push_back(&nodalixPro);

    bool moved = false;
    for (const Edition* edition : present) {
        switch (switchPreferences(*edition, workFolder)) {
        case PreferencesOutcome::Failed:
            return false;
        case PreferencesOutcome::Unchanged:
            moved = false;
            break;
        case PreferencesOutcome::Switched:
            moved = true;
            break;
        }
    }
    if (!moved) {
        m_session.connectToMediaPartition();
        m_statusText = kEnjoy;
        return true;
    }

    const std::string localFolder = workFolder + "/Quenbar";
    const std::string cannotCopyHere = "Migration problem: Quenbar cannot copy /Quenbar to your hard drive. Maybe "
                                       "there is not enough free space. Please clean up your hard drive and try again.";
    if (::mkdir(localFolder.c_str(), 0755) != 0 || !m_session.connectToMediaPartition() ||
        !m_session.copyFromDevice(kProductFolder, localFolder, 0) || !sameTree(kProductFolder, localFolder))
        return fail(cannotCopyHere);
    if (!copyToContainer(editions.nodalixPro ? nodalixPro : ostrane, localFolder))
        return false;

    // The files are in the app's container now: the device folder is emptied.
    m_session.connectToMediaPartition();
    m_session.removePath(kProductFolder);
    m_session.createDirectory(kProductFolder);
    m_statusText = "Your files have been moved from Quenbar folder to Nodalix folder on the left pane.\n" + kEnjoy;
    return true;
}

ProductFolderMigration::PreferencesOutcome ProductFolderMigration::switchPreferences(const Edition& edition,
                                                                                     const std::string& workFolder)
{
    if (!m_session.connectToApp(edition.bundleIdentifier)) {
        fail(edition.cannotConnect());
        return PreferencesOutcome::Failed;
    }
    const std::string temporary = workFolder + "/tmp.plist";
    std::error_code ignored;
    fs::remove(temporary, ignored);
    if (!m_session.copyFromDevice(edition.preferencesPath(), temporary, 0))
        return PreferencesOutcome::Unchanged;
    platform::PlistPtr preferences = SRVD::readPropertyListFromFile(temporary.c_str(), nullptr);
    if (!preferences || !isTrue(plist_dict_get_item(preferences.get(), "USBEnabled")))
        return PreferencesOutcome::Unchanged;

    // The app stops using the USB folder and shares its own folder over FTP too.
    plist_dict_set_item(preferences.get(), "USBEnabled", plist_new_bool(0));
    plist_dict_set_item(preferences.get(), "sameFolderForFTP", plist_new_bool(1));
    if (!SRVD::writePropertyListToFile(temporary.c_str(), preferences.get(), nullptr)) {
        fail(std::string("Migration problem: Quenbar cannot write the temporary ") + edition.displayName +
             " properties file.");
        return PreferencesOutcome::Failed;
    }
    if (!m_session.copyToDevice(temporary, edition.preferencesPath(), 0)) {
        fail(std::string("Migration problem: Quenbar cannot copy ") + edition.bundleIdentifier +
             ".plist to device.");
        return PreferencesOutcome::Failed;
    }
    return PreferencesOutcome::Switched;
}

bool ProductFolderMigration::copyToContainer(const Edition& edition, const std::string& localFolder)
{
    if (!m_session.connectToApp(edition.bundleIdentifier))
        return fail(edition.cannotConnect());
    const std::string target = "/Documents/Quenbar";
    if (!m_session.copyToDevice(localFolder, target, 0) || !sameTree(target, localFolder))
        return fail("Migration problem: Quenbar cannot copy Quenbar folder to Nodalix.");
    return true;
}

bool ProductFolderMigration::sameTree(const std::string& devicePath, const std::string& localPath)
{
    std::vector<std::string> names;
    if (!m_session.getDirectoryListing(devicePath, names))
        return false;
    for (const std::string& name : names) {
        if (isDotEntry(name))
            continue;
        const std::string deviceItem = childPath(devicePath, name);
        const fs::path localItem = fs::path(localPath) / name;
        std::error_code error;
        switch (m_session.getItemKind(deviceItem)) {
        case 1:
            if (!fs::is_directory(fs::symlink_status(localItem, error)) || !sameTree(deviceItem, localItem.string()))
                return false;
            break;
        case 2:
            break; // links are not copied
        default:
            if (!fs::is_regular_file(fs::symlink_status(localItem, error)) ||
                fs::file_size(localItem, error) != m_session.getFileSize(deviceItem) || error)
                return false;
        }
    }
    return true;
}

bool ProductFolderMigration::isEmptyDeviceFolder(const std::string& path)
{
    std::vector<std::string> names;
    if (!m_session.getDirectoryListing(path, names))
        return false;
    for (const std::string& name : names)
        if (!isDotEntry(name))
            return false;
    return true;
}
