#pragma once

#include "platform/mobiledevice/NotificationProxy.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace platform::mobiledevice {

class SimulatedDevice;

// The notification relay of a simulated device. As with a real device, the
// listener runs on a thread of the relay's own.
class SimulatedNotificationProxy : public NotificationProxy {
public:
    explicit SimulatedNotificationProxy(std::shared_ptr<SimulatedDevice> device);
    ~SimulatedNotificationProxy() override;
    SimulatedNotificationProxy(const SimulatedNotificationProxy&) = delete;
    SimulatedNotificationProxy& operator=(const SimulatedNotificationProxy&) = delete;

    bool observe(const std::string& name) override;
    bool listen(Listener listener) override;
    void shutdown() override;

    // From the device: a notification it sends, and its going away.
    void deliver(const std::string& name);
    void deviceWentAway();

private:
    void run();

    const std::shared_ptr<SimulatedDevice> m_device;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<std::string> m_observed;
    std::deque<std::string> m_queue;
    Listener m_listener;
    std::thread m_thread;
    bool m_stopping = false;
    bool m_deviceGone = false;
};

} // namespace platform::mobiledevice
