#pragma once

#include <QMetaType>
#include <QString>

#include <memory>

// One media item of a device's or a classic iPod's library.
class iPodTrackObj {
public:
    QString title;
    QString artist;
    QString album;
    // The item's absolute path on the device.
    QString path;
};

using iPodTrackPtr = std::shared_ptr<const iPodTrackObj>;
Q_DECLARE_METATYPE(iPodTrackPtr)
