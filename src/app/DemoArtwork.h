#pragma once

#include <QImage>

#include <cstdint>
#include <string>

// Pictures of the demo device, drawn at build time instead of stored: the
// camera roll's photos of varied scenes and the apps' home-screen icons. The
// drawing is deterministic and needs no application object.
class DemoArtwork {
public:
    struct Photo {
        QImage image;
        std::int64_t takenAt = 0; // seconds since 1970
    };

    static int photoCount();
    // Photo `index` of the camera roll, oldest first.
    static Photo photo(int index);
    // A square icon whose colors and symbol follow from the bundle identifier.
    static QImage icon(const std::string& bundleIdentifier, int size);
};
