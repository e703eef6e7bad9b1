#pragma once

#include "AfcConnection.h"
#include "DeviceTypes.h"
#include "NotificationProxy.h"

#include "platform/Plist.h"

#include <memory>
#include <string>

namespace platform::mobiledevice {

// A service started on the device (the file service, an app's container, ...),
// from which a file-service connection can be opened.
class Service {
public:
    virtual ~Service() = default;
    virtual std::string name() const = 0;
};

// One device as the device manager reports it. Calls block and run on the
// caller's thread; a device that went away fails every call.
class Device {
public:
    virtual ~Device() = default;

    virtual std::string identifier() const = 0;
    virtual InterfaceType interfaceType() const = 0;

    virtual bool connect() = 0;
    virtual void disconnect() = 0;
    virtual bool isPaired() = 0;
    virtual bool pair() = 0;
    virtual bool validatePairing() = 0;
    virtual bool startSession() = 0;
    virtual void stopSession() = 0;

    // One value of the device (no domain): null when absent.
    virtual PlistPtr copyValue(const std::string& key) = 0;

    // "com.apple.afc" (media partition), "com.apple.afc2" (root file system), ...
    virtual std::shared_ptr<Service> startService(const std::string& name) = 0;
    // The container of an installed app.
    virtual std::shared_ptr<Service> startHouseArrestService(const std::string& bundleIdentifier) = 0;
    virtual std::shared_ptr<AfcConnection> openAfc(const std::shared_ptr<Service>& service) = 0;
    virtual std::unique_ptr<NotificationProxy> startNotificationProxy() = 0;

    // The installed apps: a dictionary from bundle identifier to the app's
    // attributes (CFBundleIdentifier, CFBundleDisplayName, CFBundleName,
    // CFBundleVersion, ApplicationType, ...); null when the lookup failed.
    virtual PlistPtr lookupApplications() = 0;
    // The app's home-screen icon as PNG bytes, or the step of the request that failed.
    virtual IconReply iconPNGData(const std::string& bundleIdentifier) = 0;
};

} // namespace platform::mobiledevice
