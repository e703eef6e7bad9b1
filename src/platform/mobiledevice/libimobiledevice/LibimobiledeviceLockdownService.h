#pragma once

#include "LibimobiledeviceHandles.h"
#include "LibimobiledeviceService.h"

#include <string>

namespace platform::mobiledevice {

// A service started by name through lockdown ("com.apple.afc", "com.apple.afc2").
class LibimobiledeviceLockdownService final : public LibimobiledeviceService {
public:
    LibimobiledeviceLockdownService(std::string name, DeviceHandle device, ServiceDescriptorPtr descriptor);

    std::string name() const override;
    std::shared_ptr<AfcConnection> openAfc() override;

private:
    const std::string m_name;
    DeviceHandle m_device;
    ServiceDescriptorPtr m_descriptor;
};

} // namespace platform::mobiledevice
