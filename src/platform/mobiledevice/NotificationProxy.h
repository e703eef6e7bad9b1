#pragma once

#include <functional>
#include <string>

namespace platform::mobiledevice {

// The device's notification relay. The listener runs on a thread of the
// backend: it must only record what it saw (set an atomic flag).
class NotificationProxy {
public:
    using Listener = std::function<void(const std::string& name)>;

    virtual ~NotificationProxy() = default;
    virtual bool observe(const std::string& name) = 0;
    virtual bool listen(Listener listener) = 0;
    // Stops listening; the listener is not called after this returns.
    virtual void shutdown() = 0;
};

} // namespace platform::mobiledevice
