#pragma once

#include "DeviceEventRegistry.h"

#include "platform/Dispatcher.h"
#include "platform/mobiledevice/DeviceManager.h"

#include <libimobiledevice/libimobiledevice.h>

#include <memory>

namespace platform::mobiledevice {

// Device arrival and removal from usbmuxd. The library delivers its events on a
// thread of its own; they reach the listener on the main thread through the
// dispatcher. The library holds one subscription per process, so there is one
// manager. Subscribe and unsubscribe on the main thread.
class LibimobiledeviceManager final : public DeviceManager {
public:
    explicit LibimobiledeviceManager(Dispatcher& dispatcher);
    ~LibimobiledeviceManager() override;

    LibimobiledeviceManager(const LibimobiledeviceManager&) = delete;
    LibimobiledeviceManager& operator=(const LibimobiledeviceManager&) = delete;

    bool subscribe(Listener listener) override;
    void unsubscribe() override;

private:
    static void onEvent(const idevice_event_t* event, void* context);

    Dispatcher& m_dispatcher;
    // Shared with the posted events, which may run after the manager is gone.
    std::shared_ptr<DeviceEventRegistry> m_registry;
    bool m_subscribed = false;
};

} // namespace platform::mobiledevice
