#pragma once

#include "DeviceEventRegistry.h"
#include "UsbmuxdListener.h"
#include "UsbmuxdProbe.h"

#include "platform/Dispatcher.h"
#include "platform/mobiledevice/DeviceManager.h"

#include <memory>
#include <mutex>

namespace platform::mobiledevice {

// Device arrival and removal from usbmuxd, heard by a listener of our own
// (the library's own listener leaks a socket each time usbmuxd hangs up, and
// never finds usbmuxd again at a socket of its own once it went): its events
// reach the listener on the main thread through the dispatcher. Subscribe and
// unsubscribe on the main thread.
//
// usbmuxd is asked once per subscription, on a worker, whether it answers;
// when it is missing, or silent while a device is plugged in, the listener
// is told once (a null device with a service message). The subscription
// stands either way and sees devices once usbmuxd answers.
class LibimobiledeviceManager final : public DeviceManager {
public:
    explicit LibimobiledeviceManager(Dispatcher& dispatcher, UsbmuxdProbe::Places places = {});
    ~LibimobiledeviceManager() override;

    LibimobiledeviceManager(const LibimobiledeviceManager&) = delete;
    LibimobiledeviceManager& operator=(const LibimobiledeviceManager&) = delete;

    bool subscribe(Listener listener) override;
    void unsubscribe() override;

private:
    void probeUsbmuxd();

    // What the probe's worker may reach of the manager, which may be gone by the time it has its answer.
    struct ProbeLink {
        std::mutex mutex;
        Dispatcher* dispatcher = nullptr;
    };

    Dispatcher& m_dispatcher;
    UsbmuxdProbe::Places m_places;
    std::shared_ptr<ProbeLink> m_probeLink;
    // Shared with the posted events, which may run after the manager is gone.
    std::shared_ptr<DeviceEventRegistry> m_registry;
    std::unique_ptr<UsbmuxdListener> m_listener;
};

} // namespace platform::mobiledevice
