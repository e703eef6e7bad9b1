#pragma once

#include <cstdint>
#include <string>

class BackupToolHost;

// The local-file helpers of the backup-tool driver. Failures leave their error
// code and text in the host. Symbolic links are never followed.
class LocalItems {
public:
    explicit LocalItems(BackupToolHost& host) : m_host(host) {}

    // A file is copied into the destination folder under its own name; the
    // files of a folder, at any depth, are all copied straight into the
    // destination folder (no subfolders), stopping at the first failure.
    bool copyLocalItem(const std::string& source, const std::string& destinationFolder);
    // Removes a file or link, or a folder with everything in it.
    bool removeLocalItem(const std::string& path);
    // Seconds since 1970; 0 when the path cannot be examined.
    std::int64_t getLocalModificationTime(const std::string& path);

    // The last non-empty "/"-separated part.
    static std::string lastPathComponent(const std::string& path);

private:
    bool copyFolderFlattened(const std::string& folder, const std::string& destinationFolder);
    bool removeFolderContents(int folder, const std::string& path);
    void fail(int code, const std::string& message);

    BackupToolHost& m_host;
};
