#pragma once

#include "platform/Plist.h"

#include <sys/stat.h>

#include <string>

namespace platform::mobiledevice {

// A property-list file that another process may rewrite at any time. The
// kernel announces changes to its folder; a refresh with none pending costs one
// read of the announcements. Only where announcements cannot be had does each
// refresh stat() the file. It is read and parsed again only when it changed.
// Not thread-safe: the owner serialises refreshes.
class WatchedPlistFile {
public:
    explicit WatchedPlistFile(std::string path);
    ~WatchedPlistFile();
    WatchedPlistFile(const WatchedPlistFile&) = delete;
    WatchedPlistFile& operator=(const WatchedPlistFile&) = delete;

    // True when the file changed since the last refresh (it appeared, went away
    // or was rewritten); root() then holds the new contents.
    bool refresh();
    // The parsed contents; null when the file is absent or does not parse.
    plist_t root() const { return m_root.get(); }
    const std::string& path() const { return m_path; }

private:
    bool nothingAnnounced();
    bool sameFile(const struct stat& st) const;
    bool reread();

    std::string m_path;
    std::string m_name;
    int m_announcements = -1;
    bool m_checked = false;
    bool m_exists = false;
    struct stat m_stat {};
    std::string m_bytes;
    PlistPtr m_root;
};

} // namespace platform::mobiledevice
