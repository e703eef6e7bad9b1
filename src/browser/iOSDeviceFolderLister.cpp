#include "iOSDeviceFolderLister.h"

#include "QBNodeInfo.h"

#include "device/AfcInfoFields.h"
#include "device/PollUntil.h"
#include "device/iOSDevice.h"
#include "platform/PathBytes.h"

#include <chrono>

namespace {

// A device pulled out drops its connections a moment before the session hears
// that it has gone (its departure comes by another way).
constexpr auto kDepartureWait = std::chrono::seconds(3);
constexpr auto kDeparturePoll = std::chrono::milliseconds(20);

// Whether the device of connection `connection` has gone (or gone and come
// back), given the session the time to hear of it.
bool departed(const iOSDevice& session, unsigned connection)
{
    return pollUntil([&] { return !session.isConnected() || session.connectionNumber() != connection; }, kDepartureWait,
                     kDeparturePoll);
}

} // namespace

DeviceFolderListing iOSDeviceFolderLister::listFolder(const std::string& path,
                                                      const std::function<bool(const std::string& name)>& wanted)
{
    iOSDevice& session = m_session();
    const unsigned connection = session.connectionNumber();
    for (int attempt = 1;; ++attempt) {
        const std::shared_ptr<platform::mobiledevice::AfcConnection> afc = session.currentAfc();
        if (!afc || !session.isConnected())
            return {};
        DeviceFolderListing listing = listOn(*afc, path, wanted);
        // A connection the device dropped without falling silent on it is
        // opened again for one more try: the device may still serve.
        if (listing.outcome != DeviceFolderListing::Outcome::NotAnswering || afc->stoppedAnswering())
            return listing;
        // Dropped again: a device that was pulled out has not stopped answering.
        if (attempt == 2)
            return departed(session, connection) ? DeviceFolderListing{} : listing;
    }
}

// The whole listing on one connection: once the connection is lost, every
// later request would fail too, and the listing ends there, as not answered.
DeviceFolderListing iOSDeviceFolderLister::listOn(platform::mobiledevice::AfcConnection& afc, const std::string& path,
                                                  const std::function<bool(const std::string& name)>& wanted)
{
    using Outcome = DeviceFolderListing::Outcome;
    const auto ended = [&afc] {
        return DeviceFolderListing{afc.isLost() ? Outcome::NotAnswering : Outcome::Refused, {}};
    };
    std::vector<std::string> names;
    if (!afc.readDirectory(path, names))
        return ended();
    DeviceFolderListing listing{Outcome::Listed, {}};
    for (std::string& name : names) {
        if (!wanted(name))
            continue;
        const std::string child = PathBytes::toBytes(
            QBNodeInfo::childPath(PathBytes::toText(path), PathBytes::toText(name)));
        DeviceFolderEntry entry;
        platform::mobiledevice::AfcInfo info;
        const std::string kind = afc.fileInfo(child, info) ? afcInfoKind(info) : std::string();
        entry.isDirectory = kind == "S_IFDIR";
        if (kind == "S_IFLNK") {
            // A link opens like a folder only when it leads to one. Its
            // information tells its own kind, never its target's: only
            // listing the target (which follows the link) tells.
            entry.isLink = true;
            std::vector<std::string> below;
            entry.isDirectory = afc.readDirectory(child, below);
        }
        if (afc.isLost())
            return ended();
        entry.name = std::move(name);
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}
