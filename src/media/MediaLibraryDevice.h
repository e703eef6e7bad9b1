#pragma once

#include "uibase/iPodTrackObj.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class iOSDeviceDataAccess;

// What the media library uses of the device model.
class MediaLibraryDevice {
public:
    virtual ~MediaLibraryDevice() = default;

    // Main thread.
    virtual bool isDeviceConnected() const = 0;
    // While set, iOS device arrivals and removals wait (a classic iPod's library is shown).
    virtual void setIgnoreDeviceEvents(bool ignore) = 0;
    virtual void deviceConnected() = 0;
    virtual void deviceDisconnected() = 0;

    // Workers. The session, for the reader, used inside runInSessionTurn so
    // that no other device work switches its connection meanwhile; the latest
    // error text of the session.
    virtual iOSDeviceDataAccess& session() = 0;
    virtual void runInSessionTurn(const std::function<void()>& work) = 0;
    virtual QString latestErrorMessage() const = 0;
    // A non-folder item exists on the device.
    virtual bool fileExists(const QString& path) = 0;
    // {"Success": 1 or 0, "Info": the local copy's path or the error text}.
    virtual QVariantMap copyTrackToTempFolder(const iPodTrackPtr& track) = 0;
    // Copies the track's device file to a local path; with `replace` over the
    // file there, else only while the name stays free (a file that appears
    // there meanwhile is kept and the copy fails). A failure adds an "Error"
    // row with the device's reason to the copy log.
    virtual bool simpleCopyIphoneFile(const iPodTrackPtr& track, const QString& localPath, bool replace) = 0;
};
