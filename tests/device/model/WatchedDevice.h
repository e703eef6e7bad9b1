/*
 * Wraps a device, its file connection and its manager so that a test sees the requests that reach
 * the device and decides when some of them are answered. WatchedDevice forwards to an inner device
 * and puts each file connection it opens into a WatchedAfc with the same callback, so both report
 * into one stream. A held app listing blocks its calling thread on a condition variable; the test
 * learns of it through appListingWaits() and lets it go on with release(). WatchedDeviceManager
 * posts arrival and removal to the dispatcher, so a listener hears nothing until the posted call
 * runs.
 */
#pragma once

#include "platform/Dispatcher.h"
#include "platform/mobiledevice/DeviceManager.h"
#include "support/HangBound.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace modeltest {

// Every request to a device, file requests included, goes through `note`
// with its name before it is passed on.
using DeviceNote = std::function<void(const char* request)>;

// The note runs on the calling thread before the inner call, so a request is on record even when
// the inner call then fails or blocks. Results and out-parameters are those of the inner
// connection, unchanged.
class WatchedAfc : public platform::mobiledevice::AfcConnection {
public:
    WatchedAfc(std::shared_ptr<platform::mobiledevice::AfcConnection> inner, DeviceNote note)
        : m_inner(std::move(inner)), m_note(std::move(note))
    {
    }

    bool deviceInfo(platform::mobiledevice::AfcInfo& info) override
    {
        m_note("deviceInfo");
        return m_inner->deviceInfo(info);
    }
    bool fileInfo(const std::string& path, platform::mobiledevice::AfcInfo& info) override
    {
        m_note("fileInfo");
        return m_inner->fileInfo(path, info);
    }
    bool readDirectory(const std::string& path, std::vector<std::string>& names) override
    {
        m_note("readDirectory");
        return m_inner->readDirectory(path, names);
    }
    bool openFile(const std::string& path, platform::mobiledevice::AfcOpenMode mode,
                  platform::mobiledevice::AfcFileHandle& handle) override
    {
        m_note("openFile");
        return m_inner->openFile(path, mode, handle);
    }
    bool readFile(platform::mobiledevice::AfcFileHandle handle, char* buffer, std::size_t length,
                  std::size_t& done) override
    {
        m_note("readFile");
        return m_inner->readFile(handle, buffer, length, done);
    }
    bool writeFile(platform::mobiledevice::AfcFileHandle handle, const char* buffer, std::size_t length,
                   std::size_t& done) override
    {
        m_note("writeFile");
        return m_inner->writeFile(handle, buffer, length, done);
    }
    bool lockFile(platform::mobiledevice::AfcFileHandle handle, platform::mobiledevice::AfcLockOp op) override
    {
        m_note("lockFile");
        return m_inner->lockFile(handle, op);
    }
    bool closeFile(platform::mobiledevice::AfcFileHandle handle) override
    {
        m_note("closeFile");
        return m_inner->closeFile(handle);
    }
    bool makeDirectory(const std::string& path) override
    {
        m_note("makeDirectory");
        return m_inner->makeDirectory(path);
    }
    bool removePath(const std::string& path) override
    {
        m_note("removePath");
        return m_inner->removePath(path);
    }
    bool renamePath(const std::string& from, const std::string& to) override
    {
        m_note("renamePath");
        return m_inner->renamePath(from, to);
    }
    bool makeLink(platform::mobiledevice::AfcLinkKind kind, const std::string& target,
                  const std::string& linkPath) override
    {
        m_note("makeLink");
        return m_inner->makeLink(kind, target, linkPath);
    }
    // These two pass without a note, so a test that counts or orders requests does not see them.
    bool isLost() const override { return m_inner->isLost(); }
    void interrupt() override { m_inner->interrupt(); }

private:
    std::shared_ptr<platform::mobiledevice::AfcConnection> m_inner;
    // Called without a check, so it must hold a callable: an empty std::function throws. It runs
    // on whatever thread makes the request, so data it shares with the test needs its own guard.
    DeviceNote m_note;
};

// A device that tells of each request, and whose app listing can be held
// until the test lets it answer.
class WatchedDevice : public platform::mobiledevice::Device {
public:
    WatchedDevice(std::shared_ptr<platform::mobiledevice::Device> inner, DeviceNote note)
        : m_inner(std::move(inner)), m_note(std::move(note))
    {
    }

    // The next app listings wait in the device until release().
    void holdAppListing()
    {
        // Nobody waits for the flag to become true, so setting it needs no notification. A listing
        // that is already past its wait is not affected.
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        // All are woken because a held listing and appListingWaits() share this variable with
        // different conditions; waking just one could pick the wrong waiter. The mutex is free by
        // now, so the woken thread can take it at once.
        m_changed.notify_all();
    }
    // Whether an app listing waits now; waits a while for one to come.
    bool appListingWaits()
    {
        std::unique_lock lock(m_mutex);
        // False means that no listing came within the bound. A listing that is not held raises and
        // lowers the count without giving up the mutex, so it is never seen here. Just after
        // release() the count can still be above zero, until the woken listing has the mutex
        // again.
        return m_changed.wait_for(lock, testsupport::kHangBound, [this] { return m_waiting > 0; });
    }

    // The identifier and the interface type are answered without a note.
    std::string identifier() const override { return m_inner->identifier(); }
    platform::mobiledevice::InterfaceType interfaceType() const override { return m_inner->interfaceType(); }
    bool connect() override
    {
        m_note("connect");
        return m_inner->connect();
    }
    void disconnect() override
    {
        m_note("disconnect");
        m_inner->disconnect();
    }
    bool isPaired() override
    {
        m_note("isPaired");
        return m_inner->isPaired();
    }
    bool pair() override
    {
        m_note("pair");
        return m_inner->pair();
    }
    bool validatePairing() override
    {
        m_note("validatePairing");
        return m_inner->validatePairing();
    }
    bool startSession() override
    {
        m_note("startSession");
        return m_inner->startSession();
    }
    void stopSession() override
    {
        m_note("stopSession");
        m_inner->stopSession();
    }
    platform::PlistPtr copyValue(const std::string& key) override
    {
        m_note("copyValue");
        return m_inner->copyValue(key);
    }
    std::shared_ptr<platform::mobiledevice::Service> startService(const std::string& name) override
    {
        m_note("startService");
        return m_inner->startService(name);
    }
    std::shared_ptr<platform::mobiledevice::Service> startHouseArrestService(const std::string& bundle) override
    {
        m_note("startHouseArrestService");
        return m_inner->startHouseArrestService(bundle);
    }
    std::shared_ptr<platform::mobiledevice::AfcConnection>
    openAfc(const std::shared_ptr<platform::mobiledevice::Service>& service) override
    {
        m_note("openAfc");
        std::shared_ptr<platform::mobiledevice::AfcConnection> afc = m_inner->openAfc(service);
        // A failed open stays null, so the caller's own check still works. The wrapper shares
        // ownership of the inner connection and has its own copy of the callback, so it does not
        // need this object to stay alive.
        return afc ? std::make_shared<WatchedAfc>(afc, m_note) : nullptr;
    }
    std::unique_ptr<platform::mobiledevice::NotificationProxy> startNotificationProxy() override
    {
        m_note("startNotificationProxy");
        // The proxy is handed on unwrapped: its start is noted, but not what is later done through
        // it.
        return m_inner->startNotificationProxy();
    }
    platform::PlistPtr lookupApplications() override
    {
        // Noted before the mutex is taken, so the callback may itself call holdAppListing() or
        // release() without a deadlock.
        m_note("lookupApplications");
        {
            std::unique_lock lock(m_mutex);
            ++m_waiting;
            // Wakes a test that is already inside appListingWaits().
            m_changed.notify_all();
            // A caller that holds the main thread would hang the test: it fails after a while instead.
            m_changed.wait_for(lock, testsupport::kHangBound, [this] { return !m_held; });
            // The wait returns with the mutex held again, whether released or timed out, so the
            // count is changed under the lock. After a timeout the listing goes on just as if it
            // had been released.
            --m_waiting;
        }
        // Runs outside the lock, so a slow inner listing does not block the test's calls to hold
        // or release.
        return m_inner->lookupApplications();
    }
    platform::mobiledevice::IconReply iconPNGData(const std::string& bundleIdentifier) override
    {
        m_note("iconPNGData");
        return m_inner->iconPNGData(bundleIdentifier);
    }

private:
    std::shared_ptr<platform::mobiledevice::Device> m_inner;
    DeviceNote m_note;
    // Guards m_held and m_waiting; m_changed is notified when a listing starts to wait and when
    // the hold ends.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    // A count and not a flag, since several threads may list at once; one release() frees them
    // all.
    int m_waiting = 0;
};

// Reports one device: its arrival, there from the start, and its removal when
// the test says; both wait on the dispatcher as a real device's do.
class WatchedDeviceManager : public platform::mobiledevice::DeviceManager {
public:
    WatchedDeviceManager(std::shared_ptr<platform::mobiledevice::Device> device, platform::Dispatcher& dispatcher)
        : m_device(std::move(device)), m_dispatcher(dispatcher)
    {
    }
    bool subscribe(Listener listener) override
    {
        // Stored before the report, because report() copies the listener as it is at that moment.
        m_listener = std::move(listener);
        report(platform::mobiledevice::DeviceMessage::Arrived);
        return true;
    }
    // Messages already posted are still delivered, as they carry their own copy of the listener.
    // remove() belongs before this call, since report() does not check for an empty listener.
    void unsubscribe() override { m_listener = nullptr; }
    void remove() { report(platform::mobiledevice::DeviceMessage::Removed); }

private:
    void report(platform::mobiledevice::DeviceMessage message)
    {
        // Captures copies and not this, so the posted call stays valid even if the manager is gone
        // when the dispatcher runs it.
        m_dispatcher.post([device = m_device, listener = m_listener, message] { listener(device, message); });
    }

    std::shared_ptr<platform::mobiledevice::Device> m_device;
    // Held by reference: the dispatcher must outlive the manager.
    platform::Dispatcher& m_dispatcher;
    Listener m_listener;
};

} // namespace modeltest
