#pragma once

#include "platform/mobiledevice/Device.h"

#include <string>

namespace platform::mobiledevice {

class SimulatedDevice;

// A service started on a simulated device. A file service (the media partition,
// the root file system, an app container) knows the folder it serves.
class SimulatedService : public Service {
public:
    SimulatedService(std::string name, const SimulatedDevice* device, std::string folder);

    std::string name() const override { return m_name; }
    const SimulatedDevice* device() const { return m_device; }
    // The folder a file-service connection opens on; empty for other services.
    const std::string& folder() const { return m_folder; }

private:
    std::string m_name;
    const SimulatedDevice* m_device;
    std::string m_folder;
};

} // namespace platform::mobiledevice
