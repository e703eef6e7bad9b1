#pragma once

#include <string>

class iOSDevice;

// Moves the product folder of older versions, "/DCIM/Quenbar" on the media
// partition, to "/Quenbar", and, when an edition of the maker's file-manager
// app that uses the USB folder is installed, hands the folder's files to that
// app: its preferences are switched to its own folder and the files are
// copied into its "Documents" through a local copy. The device folder is
// emptied only once the files are verified in the app's container.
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
    bool copyToContainer(const Edition& edition, const std::string& localFolder);
    // Every file and folder under the device folder is in the local folder, at the same size.
    bool sameTree(const std::string& devicePath, const std::string& localPath);
    bool isEmptyDeviceFolder(const std::string& path);
    bool fail(const std::string& text);

    iOSDevice& m_session;
    std::string m_statusText;
};
