#pragma once

#include "DeviceFolderLister.h"

#include <functional>

class iOSDevice;

namespace platform::mobiledevice {
class AfcConnection;
}

// Lists folders through the device session's current connection, each on one
// connection: a device that stops answering part-way ends the listing as not
// answering, and a connection the device dropped is opened again for one more
// try. The session is asked for on each listing: the device model makes it
// after the browser.
class iOSDeviceFolderLister : public DeviceFolderLister {
public:
    explicit iOSDeviceFolderLister(std::function<iOSDevice&()> session) : m_session(std::move(session)) {}

    DeviceFolderListing listFolder(const std::string& path,
                                   const std::function<bool(const std::string& name)>& wanted) override;

private:
    static DeviceFolderListing listOn(platform::mobiledevice::AfcConnection& afc, const std::string& path,
                                      const std::function<bool(const std::string& name)>& wanted);

    std::function<iOSDevice&()> m_session;
};
