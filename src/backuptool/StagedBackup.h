#pragma once

#include "FileIo.h"

#include <optional>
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
    // What the copy is for: a backup run, which writes into it what the
    // device sends, or a snapshot that is only read.
    enum class Use { Run, Snapshot };

    StagedBackup(std::string backupRoot, std::string deviceIdentifier);
    // Removes the copy unless it was put in place.
    ~StagedBackup();
    StagedBackup(const StagedBackup&) = delete;
    StagedBackup& operator=(const StagedBackup&) = delete;

    // Clears what earlier runs left, then copies `backupRoot`/<udid> (an empty
    // folder when there is no backup yet). A link in place of the device's
    // folder is followed as the kernel follows it: the copy is made beside the
    // folder it really leads to. Nothing is written when the disk lacks the
    // room the copy and its use may take (diskFull() then says so).
    bool begin(std::string& error, Use use = Use::Run);
    // The backups folder to work in: its <udid> is the copy.
    const std::string& root() const { return m_staging; }
    // Puts the copy in place of the device's backup, flushed to disk first.
    bool commit(std::string& error);
    // Why the disk that holds the backups folder stops the backup, in the
    // user's words, naming that disk: begin() found too little room, or the
    // disk is full now (a write failed for want of room). None otherwise.
    std::optional<std::string> diskFull() const;

private:
    bool locate(std::string& error);
    // Whether the free room of the disk holds what the copy of `backup` (the
    // last backup's folder, open) takes and, for a run, a margin for what the
    // device sends anew. Needs the staging folder, where links are tried.
    bool hasRoom(Use use, int backup, std::string& error);
    // "the disk mounted at /media/stick", the disk that holds the backups folder.
    std::string diskName() const;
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
    // Open for as long as this run owns the staging folder, and held
    // through its lock file (platform::FileLock).
    FileIo::Fd m_stagingFolder;
    FileIo::Fd m_stagingLock;
    // The backup replaced, held while it is removed.
    FileIo::Fd m_replacedFolder;
    bool m_keepStaging = false;
    // Set when begin() found too little room.
    std::optional<std::string> m_noRoom;
};

} // namespace backupformat
