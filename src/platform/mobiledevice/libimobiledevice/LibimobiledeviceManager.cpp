#include "LibimobiledeviceManager.h"

#include "LibimobiledeviceCodes.h"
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
    if (idevice_event_subscribe(&LibimobiledeviceManager::onEvent, this) != IDEVICE_E_SUCCESS) {
        m_registry->setListener({});
        return false;
    }
    m_subscribed = true;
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
    if (!m_subscribed)
        return;
    // Returns once the library's event thread has stopped: no event follows.
    idevice_event_unsubscribe();
    m_subscribed = false;
    m_registry->setListener({});
}

void LibimobiledeviceManager::onEvent(const idevice_event_t* event, void* context)
{
    if (!event || !event->udid || !context)
        return;
    auto* self = static_cast<LibimobiledeviceManager*>(context);
    self->m_dispatcher.post(
        [registry = self->m_registry, identifier = std::string(event->udid),
         type = interfaceTypeFromConnection(rawCode(event->conn_type)),
         message = deviceMessageFromEvent(rawCode(event->event))] { registry->handle(identifier, type, message); });
}

} // namespace platform::mobiledevice
