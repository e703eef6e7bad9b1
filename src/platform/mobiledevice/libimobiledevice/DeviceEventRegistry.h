#pragma once

#include "platform/mobiledevice/DeviceManager.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace platform::mobiledevice {

// The devices the manager has reported, on the main thread. The library may
// announce a device more than once (a listener that starts while devices are
// attached is told of them again); each attached device is reported once, and
// its removal hands the listener the same object it got at arrival.
class DeviceEventRegistry {
public:
    using Factory = std::function<std::shared_ptr<Device>(const std::string& identifier, InterfaceType type)>;

    explicit DeviceEventRegistry(Factory factory);

    // An empty listener stops reporting and forgets the devices seen.
    void setListener(DeviceManager::Listener listener);
    void handle(const std::string& identifier, InterfaceType type, DeviceMessage message);
    // A message about the service, without a device.
    void reportService(DeviceMessage message);

private:
    Factory m_factory;
    DeviceManager::Listener m_listener;
    // The same device can be attached over USB and the network at once.
    std::map<std::pair<std::string, InterfaceType>, std::shared_ptr<Device>> m_devices;
};

} // namespace platform::mobiledevice
