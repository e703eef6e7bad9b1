#pragma once

#include "FileIo.h"

#include <string>

namespace backupformat {

// A backup run's own copy of a device's backup folder, made beside it, that
// takes the folder's place in one step once the run has completed it. Until
// then the device's backup stays byte for byte as it was, whatever happens to
// the run: a run that fails or is cut off removes its copy, and what a crashed
// run left is removed by the next run for the device.
//
// The copy shares the backup's data files (BackupStaging), so the run must
// write every file anew and never over an earlier one. The backup replaced is
// removed once nobody reads it (BackupFolderLock); a reader that opened it
// before the swap reads it whole, and the next run removes it afterwards.
//
// The swap exchanges the two folders in one rename. Where the file system
// cannot exchange folders (FUSE, network file systems) the backup is moved
// aside and the copy moved in: for that moment a reader finds no backup, and
// a crash between the two moves is completed by the next run.
class StagedBackup {
public:
    StagedBackup(std::string backupRoot, std::string deviceIdentifier);
    // Removes the copy unless it was put in place.
    ~StagedBackup();
    StagedBackup(const StagedBackup&) = delete;
    StagedBackup& operator=(const StagedBackup&) = delete;

    // Clears what earlier runs left, then copies `backupRoot`/<udid> (an empty
    // folder when there is no backup yet). A link in place of the device's
    // folder is followed as the kernel follows it: the copy is made beside the
    // folder it really leads to.
    bool begin(std::string& error);
    // The backups folder to work in: its <udid> is the copy.
    const std::string& root() const { return m_staging; }
    // Puts the copy in place of the device's backup, flushed to disk first.
    bool commit(std::string& error);

private:
    bool locate(std::string& error);
    void clearLeftovers();
    bool moveAsideThenIn(std::string& replaced, std::string& error);
    void removeStaging();

    const std::string m_backupRoot;
    const std::string m_deviceIdentifier;
    // The folder that holds the device's backup folder, and its name there.
    std::string m_place;
    std::string m_name;
    FileIo::Fd m_placeFolder;
    std::string m_staging;
    // Held for as long as this run owns the staging folder.
    FileIo::Fd m_stagingFolder;
    // The backup replaced, held while it is removed.
    FileIo::Fd m_replacedFolder;
    bool m_keepStaging = false;
};

} // namespace backupformat
