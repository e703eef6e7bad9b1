#pragma once

#include "device/iOSDevice.h"
#include "platform/mobiledevice/Device.h"

#include <memory>
#include <string>

// A paired USB device that agrees to everything and whose media partition is
// the connection given; it has no root file system, apps or notification relay,
// and every icon request gets the reply a test sets.
class FakeDevice : public platform::mobiledevice::Device {
public:
    explicit FakeDevice(std::shared_ptr<platform::mobiledevice::AfcConnection> media) : m_media(std::move(media)) {}

    std::string identifier() const override { return "fake-device"; }
    platform::mobiledevice::InterfaceType interfaceType() const override
    {
        return platform::mobiledevice::InterfaceType::USB;
    }

    bool connect() override { return true; }
    void disconnect() override {}
    bool isPaired() override { return true; }
    bool pair() override { return true; }
    bool validatePairing() override { return true; }
    bool startSession() override { return true; }
    void stopSession() override {}
    platform::PlistPtr copyValue(const std::string&) override { return nullptr; }

    std::shared_ptr<platform::mobiledevice::Service> startService(const std::string& name) override
    {
        return name == "com.apple.afc" ? std::make_shared<MediaService>() : nullptr;
    }
    std::shared_ptr<platform::mobiledevice::Service> startHouseArrestService(const std::string&) override
    {
        return nullptr;
    }
    std::shared_ptr<platform::mobiledevice::AfcConnection>
    openAfc(const std::shared_ptr<platform::mobiledevice::Service>& service) override
    {
        return service ? m_media : nullptr;
    }
    std::unique_ptr<platform::mobiledevice::NotificationProxy> startNotificationProxy() override { return nullptr; }
    platform::PlistPtr lookupApplications() override { return nullptr; }
    platform::mobiledevice::IconReply iconPNGData(const std::string&) override { return iconReply; }

    // What every icon request answers.
    platform::mobiledevice::IconReply iconReply{platform::mobiledevice::IconOutcome::ConnectFailed, {}};

private:
    struct MediaService : platform::mobiledevice::Service {
        std::string name() const override { return "com.apple.afc"; }
    };

    std::shared_ptr<platform::mobiledevice::AfcConnection> m_media;
};

// A session to which `device` has just arrived, with its cache and temporary files in `folder`.
inline std::unique_ptr<iOSDevice> sessionWith(const std::shared_ptr<FakeDevice>& device, const std::string& folder)
{
    auto session = std::make_unique<iOSDevice>(nullptr, folder, folder, nullptr, "en_US");
    session->deviceNotificationCallback(device, platform::mobiledevice::DeviceMessage::Arrived);
    return session;
}
