#pragma once

#include "platform/mobiledevice/Device.h"
#include "platform/mobiledevice/DeviceTypes.h"

#include <memory>

// What a subscriber to devices heard: the device and what became of it.
struct HeardDevice {
    std::shared_ptr<platform::mobiledevice::Device> device;
    platform::mobiledevice::DeviceMessage message;
};
