#pragma once

#include <QString>

#include <memory>
#include <vector>

class iPodPlaylistObj;

// One playlist as a left-pane row shows it.
struct PanePlaylist {
    QString playlistName;
    int playListType = 0; // 1 a smart playlist
    // The media library's own object, kept alive by the row.
    std::shared_ptr<const iPodPlaylistObj> playlist;

    // A reloaded library makes new objects for the same playlists.
    bool operator==(const PanePlaylist& other) const
    {
        return playlistName == other.playlistName && playListType == other.playListType;
    }
};

// What the left pane needs of the media library beyond iPodHandler: its
// playlists, showing one, and the media view's search field.
class MediaLibraryPane {
public:
    virtual ~MediaLibraryPane() = default;

    // "Music", "Movies", ... and the "Playlists" group, in the library's order.
    virtual std::vector<PanePlaylist> specialPlaylistsArray() const = 0;
    // The user's own playlists, the children of "Playlists".
    virtual std::vector<PanePlaylist> playlistsArray() const = 0;
    // Shows the playlist's tracks in the media view.
    virtual void setSelectedPlaylistContent(const PanePlaylist& playlist) = 0;
    virtual void clearSearchField() = 0;
};
