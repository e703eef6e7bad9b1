#pragma once

#include <string>
#include <vector>

namespace platform::mobiledevice {

// Asks usbmuxd, the service that finds devices on USB, whether it answers,
// and when it does not, whether that keeps a device from being seen. It may
// wait on usbmuxd's socket: call it off the main thread.
class UsbmuxdProbe {
public:
    enum class State {
        Answers,
        // Installed but not answering, with nothing on USB for it: it is
        // started when a device is plugged in.
        Idle,
        NotInstalled,
        // A device of the maker is on USB and usbmuxd does not answer.
        DeviceUnseen,
    };

    struct Places {
        std::vector<std::string> programs = {"/usr/sbin/usbmuxd", "/usr/bin/usbmuxd", "/usr/local/sbin/usbmuxd"};
        std::string usbDevices = "/sys/bus/usb/devices";
    };

    static State check(const Places& places);
    // Whether a USB device whose vendor is the maker's is listed in `usbDevices`.
    static bool makersDeviceOnUsb(const std::string& usbDevices);

    // The USB vendor number of the maker's devices, as sysfs writes it.
    static constexpr const char* kVendorId = "05ac";
};

} // namespace platform::mobiledevice
