#pragma once

#include <string>

namespace platform {

// Where the program keeps and finds things, following the XDG base directories.
// Every folder returned exists (it is created with its parents on first use),
// except the resources folder, which is only located.
class Paths {
public:
    // The read-only resources: $QUENBAR_RESOURCES, else the installed share folder
    // beside the executable, else the source tree's resources/.
    static std::string resourcesDir();
    static std::string resource(const std::string& relative);

    static std::string homeDir();
    // $XDG_CONFIG_HOME/Quenbar: the user defaults.
    static std::string configDir();
    // $XDG_DATA_HOME/Quenbar: the program's own data (caches, icons, logs).
    static std::string applicationSupportDir();
    // $XDG_DATA_HOME/Quenbar/logs
    static std::string logsDir();
    // $XDG_DATA_HOME/MobileSync/Backup: the device backups.
    static std::string backupsDir();

    // One private folder per process (mode 0700) under $TMPDIR, removed at exit.
    // Throws std::runtime_error when it cannot be made: a caller never gets an
    // empty path to build on.
    static std::string tempDir();
    // Removes the private temporary folder now (also done at exit).
    static void removeTempDir();

private:
    static std::string xdgDir(const char* variable, const char* fallbackUnderHome);
};

} // namespace platform
