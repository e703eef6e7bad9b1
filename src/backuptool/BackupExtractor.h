#pragma once

#include <optional>
#include <string>

namespace backupformat {

// Takes one file, or one folder with the regular files under it, out of a
// backup folder: the Manifest.mbdb records of the domain whose path is the
// item or lies under it.
class BackupExtractor {
public:
    enum class Status {
        Extracted,
        NotFound,        // no record of the domain is the item or lies under it
        PasswordRefused, // encrypted, and no password or the wrong one
        Failed,          // unreadable or damaged backup, refused record, write failure
        NewerFormat,     // indexed by Manifest.db (iOS 10 and later), a format not read here
    };
    struct Result {
        Status status = Status::Failed;
        std::string message;
    };

    // Writes the item as `outputFolder`/<its last path component>; that name
    // must not exist yet. On failure nothing of the item is left there.
    static Result extract(const std::string& backupFolder, const std::string& domain, const std::string& itemPath,
                          const std::string& outputFolder, const std::optional<std::string>& password);

    // Writes every record of the backup as `outputFolder`/<domain>/<path>, in
    // the existing output folder: the files and folders a restore puts back. On failure the output folder may
    // hold part of them.
    static Result extractAll(const std::string& backupFolder, const std::string& outputFolder,
                             const std::optional<std::string>& password);

    // Relative, non-empty components, none of them "." or "..".
    static bool isSafeRelativePath(const std::string& path);
};

} // namespace backupformat
