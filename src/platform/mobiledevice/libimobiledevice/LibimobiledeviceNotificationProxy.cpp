#include "LibimobiledeviceNotificationProxy.h"

namespace platform::mobiledevice {

LibimobiledeviceNotificationProxy::LibimobiledeviceNotificationProxy(DeviceHandle device,
                                                                     NotificationProxyClientPtr client)
    : m_device(std::move(device)), m_client(std::move(client))
{
}

LibimobiledeviceNotificationProxy::~LibimobiledeviceNotificationProxy()
{
    shutdown();
}

bool LibimobiledeviceNotificationProxy::observe(const std::string& name)
{
    std::lock_guard lock(m_clientMutex);
    return m_client && np_observe_notification(m_client.get(), name.c_str()) == NP_E_SUCCESS;
}

bool LibimobiledeviceNotificationProxy::listen(Listener listener)
{
    std::lock_guard lock(m_clientMutex);
    if (!m_client)
        return false;
    {
        std::lock_guard listenerLock(m_listenerMutex);
        m_listener = std::move(listener);
    }
    return np_set_notify_callback(m_client.get(), &LibimobiledeviceNotificationProxy::relay, this) == NP_E_SUCCESS;
}

void LibimobiledeviceNotificationProxy::shutdown()
{
    {
        // Waits for a call in progress; none starts after this.
        std::lock_guard listenerLock(m_listenerMutex);
        m_listener = nullptr;
    }
    std::lock_guard lock(m_clientMutex);
    if (!m_client)
        return;
    // Stops and joins the polling thread before the client goes: freeing the
    // client alone would pull the connection from under a poll in progress.
    np_set_notify_callback(m_client.get(), nullptr, nullptr);
    m_client.reset();
}

void LibimobiledeviceNotificationProxy::relay(const char* name, void* context)
{
    // The library reports the relay's end with an empty name: not a notification.
    if (!name || !*name || !context)
        return;
    auto* self = static_cast<LibimobiledeviceNotificationProxy*>(context);
    std::lock_guard listenerLock(self->m_listenerMutex);
    if (self->m_listener)
        self->m_listener(name);
}

} // namespace platform::mobiledevice
