#include "SimulatedNotificationProxy.h"

#include "SimulatedDevice.h"

namespace platform::mobiledevice {

SimulatedNotificationProxy::SimulatedNotificationProxy(std::shared_ptr<SimulatedDevice> device)
    : m_device(std::move(device))
{
}

SimulatedNotificationProxy::~SimulatedNotificationProxy()
{
    // No delivery may start once the device forgot this proxy.
    m_device->removeProxy(this);
    shutdown();
    if (m_thread.joinable())
        m_thread.detach();
}

bool SimulatedNotificationProxy::observe(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_deviceGone)
        return false;
    m_observed.insert(name);
    return true;
}

bool SimulatedNotificationProxy::listen(Listener listener)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_deviceGone || m_thread.joinable() || !listener)
        return false;
    m_listener = std::move(listener);
    m_thread = std::thread([this] { run(); });
    return true;
}

void SimulatedNotificationProxy::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    // From the listener itself the thread ends when the listener returns.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void SimulatedNotificationProxy::deliver(const std::string& name)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_deviceGone || !m_observed.count(name))
            return;
        m_queue.push_back(name);
    }
    m_wake.notify_all();
}

void SimulatedNotificationProxy::deviceWentAway()
{
    std::lock_guard lock(m_mutex);
    m_deviceGone = true;
    m_queue.clear();
}

void SimulatedNotificationProxy::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        const std::string name = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        m_listener(name);
        lock.lock();
    }
}

} // namespace platform::mobiledevice
