#pragma once

// What the media library does to the window's left pane.
class MediaLeftPanes {
public:
    virtual ~MediaLeftPanes() = default;

    // The iOS pane shows the library's playlists under its media section and
    // the first of them is selected.
    virtual void showiOSLibrary() = 0;
    // The classic iPod's pane is installed, its "iPod" group expanded and
    // its first playlist selected.
    virtual void showClassicLibrary() = 0;
    // The library's rows go: the classic iPod's pane is removed, the iOS
    // pane's media section emptied.
    virtual void removeLibrary() = 0;
};
