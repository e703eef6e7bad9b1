#include "SimulatedDeviceManager.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace platform::mobiledevice {

// Shared with the tasks posted to the main thread and with the devices' removal
// handlers, which may outlive the manager.
struct SimulatedDeviceManager::State {
    State(std::string folder, Dispatcher& dispatcher) : folder(std::move(folder)), dispatcher(dispatcher) {}

    const std::string folder;
    Dispatcher& dispatcher;
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<SimulatedDevice>> devices;
    // Null while nobody is subscribed; a new subscription gets a new one.
    std::shared_ptr<Listener> listener;
};

SimulatedDeviceManager::SimulatedDeviceManager(std::string devicesFolder, Dispatcher& dispatcher)
    : m_state(std::make_shared<State>(std::move(devicesFolder), dispatcher))
{
}

SimulatedDeviceManager::~SimulatedDeviceManager()
{
    unsubscribe();
}

void SimulatedDeviceManager::report(const std::shared_ptr<State>& state, const std::shared_ptr<SimulatedDevice>& device,
                                    DeviceMessage message)
{
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard lock(state->mutex);
        listener = state->listener;
    }
    if (!listener || !device)
        return;
    state->dispatcher.post([weak = std::weak_ptr<State>(state), listener, device, message] {
        const auto alive = weak.lock();
        if (!alive)
            return;
        {
            // Nothing reaches a listener after it unsubscribed.
            std::lock_guard lock(alive->mutex);
            if (alive->listener != listener)
                return;
        }
        (*listener)(device, message);
    });
}

bool SimulatedDeviceManager::plugInLocked(const std::shared_ptr<State>& state, const std::string& udid,
                                          std::shared_ptr<SimulatedDevice>& device)
{
    std::error_code ec;
    // Hidden folders are devices being built, never served.
    if (udid.empty() || udid.front() == '.' || udid.find('/') != std::string::npos || state->devices.count(udid) ||
        !fs::is_regular_file(fs::path(state->folder) / udid / "device.plist", ec))
        return false;
    device = std::make_shared<SimulatedDevice>((fs::path(state->folder) / udid).string());
    device->setRemovalHandler([weak = std::weak_ptr<State>(state), udid](const std::shared_ptr<SimulatedDevice>& gone) {
        const auto alive = weak.lock();
        if (!alive)
            return;
        {
            std::lock_guard lock(alive->mutex);
            const auto it = alive->devices.find(udid);
            if (it == alive->devices.end() || it->second != gone)
                return;
            alive->devices.erase(it);
        }
        report(alive, gone, DeviceMessage::Removed);
    });
    state->devices.emplace(udid, device);
    return true;
}

bool SimulatedDeviceManager::subscribe(Listener listener)
{
    std::vector<std::shared_ptr<SimulatedDevice>> present;
    {
        std::lock_guard lock(m_state->mutex);
        std::error_code ec;
        fs::directory_iterator entries(m_state->folder, ec);
        if (ec || m_state->listener || !listener)
            return false;
        for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
            std::shared_ptr<SimulatedDevice> device;
            plugInLocked(m_state, entries->path().filename().string(), device);
        }
        for (const auto& [udid, device] : m_state->devices)
            present.push_back(device);
        m_state->listener = std::make_shared<Listener>(std::move(listener));
    }
    for (const auto& device : present)
        report(m_state, device, DeviceMessage::Arrived);
    return true;
}

void SimulatedDeviceManager::unsubscribe()
{
    std::lock_guard lock(m_state->mutex);
    m_state->listener.reset();
}

bool SimulatedDeviceManager::plugIn(const std::string& udid)
{
    std::shared_ptr<SimulatedDevice> device;
    {
        std::lock_guard lock(m_state->mutex);
        if (!plugInLocked(m_state, udid, device))
            return false;
    }
    report(m_state, device, DeviceMessage::Arrived);
    return true;
}

bool SimulatedDeviceManager::unplug(const std::string& udid)
{
    const auto plugged = device(udid);
    if (!plugged)
        return false;
    plugged->unplug();
    return true;
}

std::shared_ptr<SimulatedDevice> SimulatedDeviceManager::device(const std::string& udid) const
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->devices.find(udid);
    return it == m_state->devices.end() ? nullptr : it->second;
}

} // namespace platform::mobiledevice
