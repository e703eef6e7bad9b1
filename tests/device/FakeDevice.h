#pragma once

#include "platform/mobiledevice/Device.h"

#include <memory>
#include <string>

// A paired USB device that agrees to everything and whose media partition is
// the connection given; it has no root file system, apps or notification relay.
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
    std::optional<std::string> iconPNGData(const std::string&) override { return std::nullopt; }

private:
    struct MediaService : platform::mobiledevice::Service {
        std::string name() const override { return "com.apple.afc"; }
    };

    std::shared_ptr<platform::mobiledevice::AfcConnection> m_media;
};
