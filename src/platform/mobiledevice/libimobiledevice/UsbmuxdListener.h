#pragma once

#include "platform/mobiledevice/DeviceTypes.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace platform::mobiledevice {

// Hears from usbmuxd of the devices attached and detached, over a connection
// of its own on a thread of its own. usbmuxd is found where the library looks:
// at the socket USBMUXD_SOCKET_ADDRESS names ("UNIX:<path>" or
// "<host>:<port>") when the listener starts, else at the system's socket.
//
// Whatever usbmuxd does (not there yet, restarted, killed, hanging up at once,
// never answering, answering nonsense), the listener closes the connection,
// waits kRetryDelay and connects again, for as long as it runs: no socket
// outlives its attempt, and it waits with poll(), which takes descriptors of
// any number. When a connection goes, every device it reported is reported
// detached; the next connection reports those still attached again. A
// message is read with the bounded parse: a list nested too deeply is
// nonsense like any other. No more than kMaxDevices devices are heard at
// once: one announced beyond them is not heard, and is reported only when a
// later connection to usbmuxd announces it again with room for it.
class UsbmuxdListener {
public:
    struct Event {
        std::string identifier;
        InterfaceType type = InterfaceType::Unknown;
        // Arrived, Removed, or Other (the device was paired).
        DeviceMessage message = DeviceMessage::Other;
    };
    // Called on the listener's thread, in the order usbmuxd told.
    using Handler = std::function<void(const Event& event)>;

    static constexpr std::chrono::milliseconds kRetryDelay{500};
    // How long usbmuxd has to accept a connection and to answer the request to listen.
    static constexpr std::chrono::seconds kAnswerBound{5};
    // Far more devices than one computer attaches, over USB and the network.
    static constexpr std::size_t kMaxDevices = 1024;

    explicit UsbmuxdListener(Handler handler);
    ~UsbmuxdListener();
    UsbmuxdListener(const UsbmuxdListener&) = delete;
    UsbmuxdListener& operator=(const UsbmuxdListener&) = delete;

    // Starts listening; false when no thread can be had for it.
    bool start();
    // Returns once the thread has ended: no event follows. Not from the handler.
    void stop();

private:
    struct Attached {
        std::string identifier;
        InterfaceType type = InterfaceType::Unknown;
    };

    void run();
    // One connection, until it fails or the listener stops.
    void listenOnce();
    // False when the message is one a listening usbmuxd never sends.
    bool handleMessage(std::uint32_t type, const std::string& payload, bool& listening);
    void report(const Attached& device, DeviceMessage message);
    void detachAll();

    const Handler m_handler;
    // USBMUXD_SOCKET_ADDRESS as it was at the start.
    std::string m_address;
    // Written to wake the thread when it is to stop.
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    // The listener thread's own: usbmuxd's device number -> the device.
    std::map<std::uint64_t, Attached> m_devices;
};

} // namespace platform::mobiledevice
