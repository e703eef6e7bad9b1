#pragma once

// The exit statuses of quenbar-backup.
enum class BackupToolExit : int {
    Success = 0,
    Failure = 1,         // the backup or extraction failed; the reason is on standard error
    Usage = 2,           // a command line it does not take
    NotFound = 3,        // the backup has no such item
    PasswordRefused = 4, // encrypted backup: no password, or the wrong one
    NewerFormat = 5,     // a backup of iOS 10 or later (Manifest.db), whose format is not read
    DiskFull = 6,        // the backups folder's disk lacks room for the backup: the last line of standard error
                         // says so in the user's words, naming the disk (and, before the run, the room needed and free)
};
