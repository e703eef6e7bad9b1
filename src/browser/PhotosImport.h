#pragma once

// The photo import, as the left pane starts it.
class PhotosImport {
public:
    virtual ~PhotosImport() = default;

    // Starts looking for the device's camera roll; its view is QBView::Camera.
    virtual void loadPhotos() = 0;
};
