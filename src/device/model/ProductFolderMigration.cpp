#include "ProductFolderMigration.h"

#include "device/PathFunctions.h"
#include "device/iOSDevice.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/Plist.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
const char* const kProductFolder = "/Quenbar";
const char* const kOldProductFolder = "/DCIM/Quenbar";
const char* const kAppDocuments = "/Documents";

const std::string kCannotMove = "Migration problem: Quenbar cannot move /DCIM/Quenbar to /Quenbar.";
const std::string kEnjoy = "Enjoy Nodalix's File Sharing: copy now files and folders to Nodalix's place on the left "
                           "browser pane.";

// The names in a local folder that a copy to the device takes: links are left out.
std::set<std::string> copiedLocalNames(const fs::path& folder, std::error_code& error)
{
    std::set<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (!it->is_symlink(error))
            names.insert(it->path().filename().string());
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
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
        case PreferencesOutcome::Failed: return false;
        case PreferencesOutcome::Unchanged: moved = false; break;
        case PreferencesOutcome::Switched: moved = true; break;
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
    std::vector<std::string> handed;
    std::vector<std::string> kept;
    if (!copyToContainer(editions.nodalixPro ? nodalixPro : ostrane, localFolder, handed, kept))
        return false;

    // Only what is verified in the app's container leaves the device folder.
    bool emptied = m_session.connectToMediaPartition();
    for (const std::string& name : handed)
        emptied = emptied && m_session.removePath(childPath(kProductFolder, name));
    if (!emptied)
        return fail("Migration problem: Quenbar cannot empty /Quenbar after copying its files to Nodalix. The "
                    "files are in both folders now.");
    m_statusText = "Your files have been moved from Quenbar folder to Nodalix folder on the left pane.\n" + kEnjoy;
    if (!kept.empty())
        m_statusText += "\nNodalix folder already has items named " + joined(kept) + ": these stay in Quenbar folder.";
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
    if (!preferences || !platform::plistBool(preferences.get(), "USBEnabled").value_or(false))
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
        fail(std::string("Migration problem: Quenbar cannot copy ") + edition.bundleIdentifier + ".plist to device.");
        return PreferencesOutcome::Failed;
    }
    return PreferencesOutcome::Switched;
}

bool ProductFolderMigration::copyToContainer(const Edition& edition, const std::string& localFolder,
                                             std::vector<std::string>& handed, std::vector<std::string>& kept)
{
    if (!m_session.connectToApp(edition.bundleIdentifier))
        return fail(edition.cannotConnect());
    std::error_code error;
    const std::set<std::string> names = copiedLocalNames(localFolder, error);
    bool copied = !error && (m_session.isDirectory(kAppDocuments) || m_session.createDirectory(kAppDocuments));
    for (auto name = names.begin(); copied && name != names.end(); ++name) {
        const std::string target = childPath(kAppDocuments, *name);
        // The app's own item of that name is never replaced: the product folder keeps its one.
        if (m_session.isDirectory(target) || m_session.fileExists(target)) {
            kept.push_back(*name);
            continue;
        }
        const std::string source = (fs::path(localFolder) / *name).string();
        copied = m_session.copyToDevice(source, target, 0) && sameTree(target, source);
        if (copied)
            handed.push_back(*name);
    }
    if (!copied)
        return fail("Migration problem: Quenbar cannot copy Quenbar folder to Nodalix.");
    return true;
}

bool ProductFolderMigration::sameTree(const std::string& devicePath, const std::string& localPath)
{
    std::error_code error;
    const fs::file_status local = fs::symlink_status(localPath, error);
    if (fs::is_regular_file(local))
        return m_session.getItemKind(devicePath) == 0 && m_session.fileExists(devicePath) &&
               fs::file_size(localPath, error) == m_session.getFileSize(devicePath) && !error;
    std::vector<std::string> deviceNames;
    if (!fs::is_directory(local) || !m_session.getDirectoryListing(devicePath, deviceNames))
        return false;
    // Links are not copied, so they are not compared either.
    std::set<std::string> onDevice;
    for (const std::string& name : deviceNames)
        if (!isDotEntry(name) && m_session.getItemKind(childPath(devicePath, name)) != 2)
            onDevice.insert(name);
    const std::set<std::string> here = copiedLocalNames(localPath, error);
    if (error || onDevice != here)
        return false;
    return std::all_of(here.begin(), here.end(), [&](const std::string& name) {
        return sameTree(childPath(devicePath, name), (fs::path(localPath) / name).string());
    });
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
