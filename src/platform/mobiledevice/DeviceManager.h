#pragma once

#include "Device.h"

#include <functional>
#include <memory>

namespace platform::mobiledevice {

// Reports devices as they arrive and leave. The listener is called on the main
// thread (backends hand their events over through the dispatcher).
class DeviceManager {
public:
    // `device` is null for the messages about the service itself.
    using Listener = std::function<void(const std::shared_ptr<Device>& device, DeviceMessage message)>;

    virtual ~DeviceManager() = default;
    // Starts reporting; devices already present are reported as arrivals.
    virtual bool subscribe(Listener listener) = 0;
    virtual void unsubscribe() = 0;
};

} // namespace platform::mobiledevice
