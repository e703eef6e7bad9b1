#include "SimulatedService.h"

namespace platform::mobiledevice {

SimulatedService::SimulatedService(std::string name, const SimulatedDevice* device, std::string folder)
    : m_name(std::move(name)), m_device(device), m_folder(std::move(folder))
{
}

} // namespace platform::mobiledevice
