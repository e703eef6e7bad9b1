#pragma once

#include "LibimobiledeviceHandles.h"

#include "platform/mobiledevice/Device.h"

#include <mutex>
#include <string>

namespace platform::mobiledevice {

// A real device reached through usbmuxd and lockdown. connect() opens the
// device and a lockdown client; startSession() opens a second, paired client
// with a session (the handshake), which services and values use while it runs.
// Calls may come from several threads: the device's state is locked, and the
// talk with a started service happens outside that lock.
class LibimobiledeviceDevice final : public Device {
public:
    LibimobiledeviceDevice(std::string identifier, InterfaceType interfaceType);

    std::string identifier() const override;
    InterfaceType interfaceType() const override;

    bool connect() override;
    void disconnect() override;
    // A pair record for the device is stored on this computer.
    bool isPaired() override;
    // Fails, among other reasons, while the device is locked with a passcode.
    bool pair() override;
    bool validatePairing() override;
    bool startSession() override;
    void stopSession() override;

    PlistPtr copyValue(const std::string& key) override;

    std::shared_ptr<Service> startService(const std::string& name) override;
    std::shared_ptr<Service> startHouseArrestService(const std::string& bundleIdentifier) override;
    std::shared_ptr<AfcConnection> openAfc(const std::shared_ptr<Service>& service) override;
    std::unique_ptr<NotificationProxy> startNotificationProxy() override;

    PlistPtr lookupApplications() override;
    IconReply iconPNGData(const std::string& bundleIdentifier) override;

private:
    struct StartedService {
        DeviceHandle device;
        ServiceDescriptorPtr descriptor;
    };

    // Starts a service in the running session, or in a session of its own
    // when none runs; empty when the device refuses.
    StartedService startLockdownService(const char* name);
    // The session's client when one runs, else the plain one; null when not connected.
    lockdownd_client_t currentClient() const;

    const std::string m_identifier;
    const InterfaceType m_interfaceType;

    mutable std::mutex m_mutex;
    DeviceHandle m_device;
    LockdownClientPtr m_lockdown;
    LockdownClientPtr m_session;
};

} // namespace platform::mobiledevice
