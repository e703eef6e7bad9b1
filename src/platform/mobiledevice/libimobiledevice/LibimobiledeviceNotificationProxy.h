#pragma once

#include "LibimobiledeviceHandles.h"

#include "platform/mobiledevice/NotificationProxy.h"

#include <mutex>

namespace platform::mobiledevice {

// The device's notification relay. The library polls it on a thread of its own
// and calls the listener there.
class LibimobiledeviceNotificationProxy final : public NotificationProxy {
public:
    LibimobiledeviceNotificationProxy(DeviceHandle device, NotificationProxyClientPtr client);
    ~LibimobiledeviceNotificationProxy() override;

    LibimobiledeviceNotificationProxy(const LibimobiledeviceNotificationProxy&) = delete;
    LibimobiledeviceNotificationProxy& operator=(const LibimobiledeviceNotificationProxy&) = delete;

    bool observe(const std::string& name) override;
    bool listen(Listener listener) override;
    void shutdown() override;

private:
    static void relay(const char* name, void* context);

    DeviceHandle m_device;
    std::mutex m_clientMutex;
    NotificationProxyClientPtr m_client;
    // Separate from the client's lock: shutdown waits for the library's thread
    // while holding that one, and the thread may be in relay() at that moment.
    std::mutex m_listenerMutex;
    Listener m_listener;
};

} // namespace platform::mobiledevice
