#pragma once

// The photo import, as the left pane starts it.
class PhotosImport {
public:
    virtual ~PhotosImport() = default;

    // Starts looking for the device's camera roll; its view is QBView::Camera.
    virtual void loadPhotos() = 0;
    // Copy to Computer in the photo view: with nothing selected, the user may
    // import every photo instead.
    virtual bool hasSelectedPhotos() const = 0;
    virtual void setCopyAll(bool all) = 0;
    // Asks for a folder and imports the selected photos, or all of them.
    virtual void copySelectedPhotos() = 0;
    // The device went: its photos go, and work still running for it is dropped.
    virtual void clear() = 0;
};
