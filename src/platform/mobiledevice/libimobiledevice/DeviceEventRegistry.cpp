#include "DeviceEventRegistry.h"

namespace platform::mobiledevice {

DeviceEventRegistry::DeviceEventRegistry(Factory factory) : m_factory(std::move(factory)) {}

void DeviceEventRegistry::setListener(DeviceManager::Listener listener)
{
    m_listener = std::move(listener);
    if (!m_listener)
        m_devices.clear();
}

void DeviceEventRegistry::handle(const std::string& identifier, InterfaceType type, DeviceMessage message)
{
    if (!m_listener)
        return;
    const auto key = std::make_pair(identifier, type);
    const auto known = m_devices.find(key);
    std::shared_ptr<Device> device;
    switch (message) {
    case DeviceMessage::Arrived:
        if (known != m_devices.end())
            return;
        device = m_factory(identifier, type);
        m_devices.emplace(key, device);
        break;
    case DeviceMessage::Removed:
        if (known == m_devices.end())
            return;
        device = known->second;
        m_devices.erase(known);
        break;
    case DeviceMessage::Other:
        if (known == m_devices.end())
            return;
        device = known->second;
        break;
    case DeviceMessage::ServiceNotInstalled:
    case DeviceMessage::ServiceNotAnswering: return; // never about a device
    }
    // A copy: the listener may unsubscribe, which clears m_listener.
    const auto listener = m_listener;
    listener(device, message);
}

void DeviceEventRegistry::reportService(DeviceMessage message)
{
    if (!m_listener)
        return;
    const auto listener = m_listener;
    listener(nullptr, message);
}

} // namespace platform::mobiledevice
