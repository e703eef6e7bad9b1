#pragma once

#include <memory>
#include <string>
#include <utility>

// A hidden folder of one copy's own beside the items it replaces on this
// computer (".quenbar-<16 random hex digits>-staging"): made only if free and
// locked for as long as it is held, so that no other copy, in this instance
// or another, ever shares it or clears it away. It holds the item being built
// (under "new") and the item it replaces (under "old"), set aside until the
// new one is in its place; it goes, with what is in it, when given up, but
// for an item set aside that cannot be put back: whatever took its place,
// that item stays, and the folder with it.
class StagingFolder {
public:
    // A new one in `folder`; null, with the errno in `error`, when none can be made.
    static std::unique_ptr<StagingFolder> make(const std::string& folder, int& error);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const std::string& path() const { return m_path; }
    // Where the item `name` is built, and where the item it replaces is set aside.
    std::string newItemPath(const std::string& name) const;
    std::string oldItemPath(const std::string& name) const;

    // Clears from `folder` the staging folders of copies that ended without
    // giving theirs up (killed part-way): only those whose lock is free, or,
    // where the file system gives no lock, unchanged for a day. An item set
    // aside there whose place is still free is put back first; one that
    // cannot be keeps its staging folder.
    static void removeAbandoned(const std::string& folder);

private:
    StagingFolder(std::string folder, std::string path, int fd, int lockFile)
        : m_folder(std::move(folder)), m_path(std::move(path)), m_fd(fd), m_lockFile(lockFile)
    {
    }

    // The folder it stands in, and its own path.
    const std::string m_folder;
    const std::string m_path;
    // Open, and locked with its lock file (platform::FileLock), while held.
    const int m_fd;
    const int m_lockFile;
};
