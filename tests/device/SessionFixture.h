#pragma once

#include "device/iOSDevice.h"

#include "platform/mobiledevice/simulated/SimulatedDevice.h"
#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"
#include "support/ManualDispatcher.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A session over the simulated backend: a device folder, its manager on a
// manual dispatcher, and every event the session raises.
struct SessionFixture {
    struct Event {
        iOSDeviceEvent event;
        std::string text;
        std::string progressLine; // what getProgressText() said at a progress event
        std::thread::id thread;   // where it was raised
    };

    testsupport::TempDir dir;
    testsupport::ManualDispatcher dispatcher;
    testsupport::SimulatedDeviceFixture device{dir.file("devices")};
    std::shared_ptr<platform::mobiledevice::SimulatedDeviceManager> manager;
    std::unique_ptr<iOSDevice> session;
    // Where the session keeps what it remembers; a second instance of the
    // program on this computer shares it.
    std::string cacheFolder = dir.file("cache");
    std::mutex eventsMutex;
    std::vector<Event> events;
    // Runs at each event, on the raising thread (tests cancel from here).
    std::function<void(const Event&)> onEvent;

    SessionFixture()
    {
        std::filesystem::create_directories(dir.file("cache"));
        std::filesystem::create_directories(dir.file("tmp"));
    }

    // Makes the session over the devices of `devicesFolder` (the fixture's own
    // by default) and delivers their arrivals; false when the subscription failed.
    bool start(const std::string& devicesFolder = {})
    {
        manager = std::make_shared<platform::mobiledevice::SimulatedDeviceManager>(
            devicesFolder.empty() ? dir.file("devices") : devicesFolder, dispatcher);
        return startWith(manager);
    }

    // Makes the session over any device manager and delivers what it reported so far.
    bool startWith(std::shared_ptr<platform::mobiledevice::DeviceManager> deviceManager)
    {
        session = std::make_unique<iOSDevice>(
            std::move(deviceManager), cacheFolder, dir.file("tmp"),
            [this](iOSDeviceEvent event, const std::string& text) {
                Event e{event, text, event == iOSDeviceEventProgress ? session->getProgressText() : std::string(),
                        std::this_thread::get_id()};
                {
                    std::lock_guard lock(eventsMutex);
                    events.push_back(e);
                }
                if (onEvent)
                    onEvent(e);
            },
            "en_US");
        const bool registered = session->registerForCallbacks();
        dispatcher.runPending();
        return registered;
    }

    std::vector<Event> eventsOf(iOSDeviceEvent kind)
    {
        std::lock_guard lock(eventsMutex);
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.event == kind)
                found.push_back(e);
        return found;
    }

    void clearEvents()
    {
        std::lock_guard lock(eventsMutex);
        events.clear();
    }

    std::shared_ptr<platform::mobiledevice::SimulatedDevice> simulated() { return manager->device(device.udid()); }
    std::string media(const std::string& relative) const { return device.path("Media/" + relative); }
};
