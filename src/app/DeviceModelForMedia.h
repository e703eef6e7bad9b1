/*
 * Declares the media library's way to the device model; it has no members of its own, so one
 * object can serve several users, as QuenbarProgram does with its media handler, folder copy and
 * media player copy.
 */
#pragma once

#include "media/MediaLibraryDevice.h"

// The device model as the media library asks for it.
class DeviceModelForMedia : public MediaLibraryDevice {
public:
    bool isDeviceConnected() const override;
    void setIgnoreDeviceEvents(bool ignore) override;
    void deviceConnected() override;
    void deviceDisconnected() override;
    iOSDeviceDataAccess& session() override;
    void runInSessionTurn(const std::function<void()>& work) override;
    QString latestErrorMessage() const override;
    bool fileExists(const QString& path) override;
    QVariantMap copyTrackToTempFolder(const iPodTrackPtr& track) override;
    bool simpleCopyIphoneFile(const iPodTrackPtr& track, const QString& localPath, bool replace) override;
};
