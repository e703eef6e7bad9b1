#pragma once

#include "platform/mobiledevice/AfcConnection.h"
#include "platform/mobiledevice/Device.h"

#include <memory>

namespace platform::mobiledevice {

// A service started on a real device from which a file-service connection can
// be opened.
class LibimobiledeviceService : public Service, public std::enable_shared_from_this<LibimobiledeviceService> {
public:
    // Null when the service refuses; each service serves one connection.
    virtual std::shared_ptr<AfcConnection> openAfc() = 0;
};

} // namespace platform::mobiledevice
