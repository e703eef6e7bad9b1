#pragma once

#include "SimulatedDevice.h"

#include "platform/Dispatcher.h"
#include "platform/mobiledevice/DeviceManager.h"

#include <memory>
#include <string>

namespace platform::mobiledevice {

// Serves the simulated devices of a folder: each <devices>/<udid>/ holding a
// device.plist is a device (see SimulatedDevice). Arrivals and removals reach
// the listener on the main thread, through the dispatcher.
class SimulatedDeviceManager : public DeviceManager {
public:
    SimulatedDeviceManager(std::string devicesFolder, Dispatcher& dispatcher);
    ~SimulatedDeviceManager() override;
    SimulatedDeviceManager(const SimulatedDeviceManager&) = delete;
    SimulatedDeviceManager& operator=(const SimulatedDeviceManager&) = delete;

    // Plugs in every device of the folder and reports all as arrivals; false when
    // the folder cannot be read or a listener is subscribed already.
    bool subscribe(Listener listener) override;
    void unsubscribe() override;

    // Plugs in <devices>/<udid>/ as a new attachment; false when it is no device
    // or is plugged in already.
    bool plugIn(const std::string& udid);
    // Pulls the device out (SimulatedDevice::unplug); false when it is not plugged in.
    bool unplug(const std::string& udid);
    // The plugged-in device, or null.
    std::shared_ptr<SimulatedDevice> device(const std::string& udid) const;

private:
    struct State;
    static void report(const std::shared_ptr<State>& state, const std::shared_ptr<SimulatedDevice>& device,
                       DeviceMessage message);
    static bool plugInLocked(const std::shared_ptr<State>& state, const std::string& udid,
                             std::shared_ptr<SimulatedDevice>& device);

    std::shared_ptr<State> m_state;
};

} // namespace platform::mobiledevice
