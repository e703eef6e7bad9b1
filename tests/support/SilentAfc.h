#pragma once

#include "platform/mobiledevice/AfcConnection.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// A file connection to a device that stops answering while it stays
// connected: while the device is silent, every request waits until the
// connection is interrupted, then fails, as a request on a shut-down socket
// does; before that it is answered at once. An interrupted connection fails
// every request at once.
class SilentAfc final : public platform::mobiledevice::AfcConnection {
public:
    // The device, shared by its connections.
    struct Device {
        std::atomic<bool> silent{true};
        // Requests answered, and those that met the silence, so far.
        std::atomic<int> answered{0};
        std::atomic<int> unanswered{0};
    };

    explicit SilentAfc(std::shared_ptr<Device> device = std::make_shared<Device>()) : m_device(std::move(device)) {}

    bool deviceInfo(platform::mobiledevice::AfcInfo&) override { return answer(); }
    bool fileInfo(const std::string&, platform::mobiledevice::AfcInfo&) override { return answersInfo || answer(); }
    bool readDirectory(const std::string&, std::vector<std::string>&) override { return answer(); }
    bool openFile(const std::string&, platform::mobiledevice::AfcOpenMode,
                  platform::mobiledevice::AfcFileHandle&) override
    {
        return answer();
    }
    bool readFile(platform::mobiledevice::AfcFileHandle, char*, std::size_t, std::size_t& done) override
    {
        done = 0;
        return answer();
    }
    bool writeFile(platform::mobiledevice::AfcFileHandle, const char*, std::size_t length, std::size_t& done) override
    {
        done = length;
        return answer();
    }
    bool lockFile(platform::mobiledevice::AfcFileHandle, platform::mobiledevice::AfcLockOp) override
    {
        return answer();
    }
    bool closeFile(platform::mobiledevice::AfcFileHandle) override { return answer(); }
    bool makeDirectory(const std::string&) override { return answer(); }
    bool removePath(const std::string&) override { return answer(); }
    bool renamePath(const std::string&, const std::string&) override { return answer(); }
    bool makeLink(platform::mobiledevice::AfcLinkKind, const std::string&, const std::string&) override
    {
        return answer();
    }
    bool isLost() const override { return interrupts > 0; }
    void interrupt() override
    {
        {
            std::lock_guard lock(m_mutex);
            ++interrupts;
        }
        m_changed.notify_all();
    }

    std::atomic<int> interrupts{0};
    // File information is answered at once, even while the device is silent.
    std::atomic<bool> answersInfo{false};
    // Requests waiting for an answer now.
    std::atomic<int> waiting{0};

private:
    bool answer()
    {
        std::unique_lock lock(m_mutex);
        if (interrupts > 0)
            return false;
        if (!m_device->silent) {
            ++m_device->answered;
            return true;
        }
        ++m_device->unanswered;
        ++waiting;
        m_changed.wait(lock, [this] { return interrupts > 0; });
        --waiting;
        return false;
    }

    const std::shared_ptr<Device> m_device;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace testsupport
