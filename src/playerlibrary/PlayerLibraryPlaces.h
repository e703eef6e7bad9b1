#pragma once

#include <QString>

#include <optional>

// Where the player library lives. The configuration file that both programs
// name (a property list) may set "LibraryFile"; without it the library is
// "Player Library.sqlite" in $XDG_DATA_HOME/Quenbar. The music folder is the
// library's own setting, else the user's XDG music folder.
struct PlayerLibraryPlaces {
    QString libraryFile;

    // Empty when the configuration file cannot be read or is no dictionary.
    static std::optional<PlayerLibraryPlaces> fromConfiguration(const QString& configurationFile);
    static QString defaultLibraryFile();
    // The user's XDG music folder ($HOME/Music when the user has not set one).
    static QString xdgMusicFolder();
};
