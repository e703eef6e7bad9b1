/*
 * Answers the media library from the shared iPhoneOsHandler, looked up on each call. Connection
 * state, errors and file copies go to the model itself, while session() and
 * setIgnoreDeviceEvents() go one step further, to the model's mobileDevice().
 */
#include "DeviceModelForMedia.h"

#include "device/iOSDevice.h"
#include "device/model/iPhoneOsHandler.h"

bool DeviceModelForMedia::isDeviceConnected() const
{
    return iPhoneOsHandler::sharedInstance().isDeviceConnected();
}

void DeviceModelForMedia::setIgnoreDeviceEvents(bool ignore)
{
    iPhoneOsHandler::sharedInstance().mobileDevice().setIgnoreDeviceEvents(ignore);
}

void DeviceModelForMedia::deviceConnected()
{
    iPhoneOsHandler::sharedInstance().deviceConnected();
}

void DeviceModelForMedia::deviceDisconnected()
{
    iPhoneOsHandler::sharedInstance().deviceDisconnected();
}

// This is the very object whose events setIgnoreDeviceEvents() switches, not a copy of it.
iOSDeviceDataAccess& DeviceModelForMedia::session()
{
    return iPhoneOsHandler::sharedInstance().mobileDevice();
}

// Lets the library do several steps on the session within one turn, instead of taking a turn for
// each.
void DeviceModelForMedia::runInSessionTurn(const std::function<void()>& work)
{
    iPhoneOsHandler::sharedInstance().inSessionTurn(work);
}

QString DeviceModelForMedia::latestErrorMessage() const
{
    return iPhoneOsHandler::sharedInstance().getLatestErrorMessage();
}

bool DeviceModelForMedia::fileExists(const QString& path)
{
    return iPhoneOsHandler::sharedInstance().fileExists(path);
}

QVariantMap DeviceModelForMedia::copyTrackToTempFolder(const iPodTrackPtr& track)
{
    return iPhoneOsHandler::sharedInstance().copyTrackToTempFolder(track);
}

bool DeviceModelForMedia::simpleCopyIphoneFile(const iPodTrackPtr& track, const QString& localPath, bool replace)
{
    return iPhoneOsHandler::sharedInstance().simpleCopyIphoneFile(track, localPath, replace);
}
