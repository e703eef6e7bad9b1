#include "LibimobiledeviceManager.h"

#include "LibimobiledeviceDevice.h"

#include "platform/Workers.h"

#include <csignal>
#include <string>
#include <system_error>

namespace platform::mobiledevice {

LibimobiledeviceManager::LibimobiledeviceManager(Dispatcher& dispatcher, UsbmuxdProbe::Places places)
    : m_dispatcher(dispatcher), m_places(std::move(places)),
      m_registry(std::make_shared<DeviceEventRegistry>([](const std::string& identifier, InterfaceType type) {
          return std::make_shared<LibimobiledeviceDevice>(identifier, type);
      }))
{
    // The library's TLS layer writes to the device's socket with plain write():
    // a session still open on a device that went away would raise SIGPIPE and
    // end the whole program instead of failing the call.
    std::signal(SIGPIPE, SIG_IGN);
}

LibimobiledeviceManager::~LibimobiledeviceManager()
{
    unsubscribe();
}

bool LibimobiledeviceManager::subscribe(Listener listener)
{
    unsubscribe();
    m_registry->setListener(std::move(listener));
    // usbmuxd answers a new listener with every device already attached, so
    // those arrive as arrivals like any other.
    m_listener = std::make_unique<UsbmuxdListener>(
        [&dispatcher = m_dispatcher, registry = m_registry](const UsbmuxdListener::Event& event) {
            dispatcher.post([registry, event] { registry->handle(event.identifier, event.type, event.message); });
        });
    if (!m_listener->start()) {
        m_listener.reset();
        m_registry->setListener({});
        return false;
    }
    probeUsbmuxd();
    return true;
}

void LibimobiledeviceManager::probeUsbmuxd()
{
    auto link = std::make_shared<ProbeLink>();
    link->dispatcher = &m_dispatcher;
    m_probeLink = link;
    try {
        Workers::sharedInstance().start("usbmuxd probe", [link, registry = m_registry, places = m_places] {
            DeviceMessage message = DeviceMessage::Other;
            switch (UsbmuxdProbe::check(places)) {
            case UsbmuxdProbe::State::Answers:
            case UsbmuxdProbe::State::Idle: return;
            case UsbmuxdProbe::State::NotInstalled: message = DeviceMessage::ServiceNotInstalled; break;
            case UsbmuxdProbe::State::DeviceUnseen: message = DeviceMessage::ServiceNotAnswering; break;
            }
            std::lock_guard lock(link->mutex);
            if (link->dispatcher)
                link->dispatcher->post([registry, message] { registry->reportService(message); });
        });
    } catch (const std::system_error&) {
        // No thread for the probe: devices are still seen once usbmuxd answers.
    }
}

void LibimobiledeviceManager::unsubscribe()
{
    if (m_probeLink) {
        std::lock_guard lock(m_probeLink->mutex);
        m_probeLink->dispatcher = nullptr;
    }
    if (!m_listener)
        return;
    // Returns once the listener's thread has stopped: no event follows.
    m_listener->stop();
    m_listener.reset();
    m_registry->setListener({});
}

} // namespace platform::mobiledevice
