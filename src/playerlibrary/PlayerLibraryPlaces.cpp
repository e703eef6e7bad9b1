/*
 * Finds the library file and the music folder: fromConfiguration() takes the path from a property
 * list, or defaultLibraryFile() when the entry is absent or empty, and xdgMusicFolder() asks Qt,
 * with a folder below the home directory as last choice.
 */
#include "PlayerLibraryPlaces.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Plist.h"

#include <QStandardPaths>

namespace {
constexpr std::size_t kMaxConfigurationBytes = 1 << 20;
}

std::optional<PlayerLibraryPlaces> PlayerLibraryPlaces::fromConfiguration(const QString& configurationFile)
{
    std::string bytes;
    if (!platform::readWholeFile(configurationFile.toStdString(), bytes, kMaxConfigurationBytes))
        return std::nullopt;
    const platform::PlistPtr root = platform::parsePlist(bytes);
    // A file that parses but has no dictionary at its root counts as unreadable, so the default
    // library is not used in its place.
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT || platform::plistHoldsNul(root.get()))
        return std::nullopt;
    PlayerLibraryPlaces places;
    const auto file = platform::plistString(root.get(), "LibraryFile");
    places.libraryFile = file && !file->empty() ? QString::fromStdString(*file) : defaultLibraryFile();
    return places;
}

QString PlayerLibraryPlaces::defaultLibraryFile()
{
    return QString::fromStdString(platform::Paths::applicationSupportDir()) + QStringLiteral("/Player Library.sqlite");
}

QString PlayerLibraryPlaces::xdgMusicFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return folder.isEmpty() ? QString::fromStdString(platform::Paths::homeDir()) + QStringLiteral("/Music") : folder;
}
