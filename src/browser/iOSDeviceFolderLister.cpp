#include "iOSDeviceFolderLister.h"

#include "QBNodeInfo.h"

#include "device/iOSDevice.h"
#include "platform/PathBytes.h"

std::optional<std::vector<DeviceFolderEntry>>
iOSDeviceFolderLister::listFolder(const std::string& path, const std::function<bool(const std::string& name)>& wanted)
{
    iOSDevice& session = m_session();
    std::vector<std::string> names;
    if (!session.getDirectoryListing(path, names))
        return std::nullopt;
    std::vector<DeviceFolderEntry> entries;
    for (std::string& name : names) {
        if (!wanted(name))
            continue;
        const std::string child = PathBytes::toBytes(
            QBNodeInfo::childPath(PathBytes::toText(path), PathBytes::toText(name)));
        DeviceFolderEntry entry;
        switch (session.getItemKind(child)) {
        case 1: entry.isDirectory = true; break;
        case 2: {
            // A link opens like a folder only when it leads to one. The session
            // tells a link's own kind, never its target's: only listing the
            // target (which follows the link) tells.
            entry.isLink = true;
            std::vector<std::string> below;
            entry.isDirectory = session.getDirectoryListing(child, below);
            break;
        }
        default: break;
        }
        entry.name = std::move(name);
        entries.push_back(std::move(entry));
    }
    return entries;
}
