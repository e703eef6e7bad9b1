#pragma once

#include <string>
#include <vector>

class iOSDevice;

// Moves the product folder of older versions, "/DCIM/Quenbar" on the media
// partition, to "/Quenbar", and, when an edition of the maker's file-manager
// app that uses the USB folder is installed, hands the folder's files to that
// app: its preferences are switched to its own folder and the files are
// copied into its "Documents" through a local copy. An item leaves the device
// folder only once it is verified in the app's container; one whose name the
// app's "Documents" already has stays where it is, and the closing message
// says so.
class ProductFolderMigration {
public:
    // Which editions the device's app list showed.
    struct Editions {
        bool ostrane = false;
        bool nodalixPro = false;
    };

    explicit ProductFolderMigration(iOSDevice& session) : m_session(session) {}

    // True when the user must be asked first (the question is the status
    // text). Otherwise an old folder is simply renamed, or "/Quenbar" created.
    bool prepareMigration(const Editions& editions);
    // Works in `workFolder`, a private folder of this computer. True with a
    // closing message as status text; false with the problem as status text.
    bool migrateProductFolder(const Editions& editions, const std::string& workFolder);

    const std::string& statusText() const { return m_statusText; }

private:
    struct Edition;
    enum class PreferencesOutcome { Unchanged, Switched, Failed };

    PreferencesOutcome switchPreferences(const Edition& edition, const std::string& workFolder);
    // Copies each item of the local folder into the app's "/Documents" and
    // verifies it there (`handed`); an item whose name the app already uses
    // there is not copied (`kept`).
    bool copyToContainer(const Edition& edition, const std::string& localFolder, std::vector<std::string>& handed,
                         std::vector<std::string>& kept);
    // The device item and the local one hold the same: a file of the same size,
    // or a folder with the same names, each the same in turn (links aside).
    bool sameTree(const std::string& devicePath, const std::string& localPath);
    bool isEmptyDeviceFolder(const std::string& path);
    bool fail(const std::string& text);

    iOSDevice& m_session;
    std::string m_statusText;
};
