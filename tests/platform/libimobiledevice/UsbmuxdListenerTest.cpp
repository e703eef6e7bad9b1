// The device manager's listening to usbmuxd when usbmuxd misbehaves, dies or
// comes late, at a socket of its own: no socket is left behind, nothing stops
// the program, and the device is found as soon as a usbmuxd answers.
#include "HeardDevice.h"

#include "platform/Workers.h"
#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "platform/mobiledevice/libimobiledevice/UsbmuxdListener.h"
#include "support/HangBound.h"
#include "support/LinkedArraysPlist.h"
#include "support/ManualDispatcher.h"
#include "support/Programs.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"
#include "support/wire/WireConnection.h"
#include "support/wire/WireDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform::mobiledevice;

namespace {

// The descriptors this process holds open.
std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A usbmuxd that takes each connection and answers it with `answer` (nothing:
// hangs up at once), then hangs up.
class MisbehavingDaemon {
public:
    using Answer = std::function<void(testsupport::WireConnection&)>;

    MisbehavingDaemon(const std::string& path, Answer answer) : m_path(path), m_answer(std::move(answer))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::unlink(path.c_str());
        if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listenFd, 16) != 0 || ::pipe2(m_stopPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot listen on " + path);
        m_thread = std::thread([this] { serve(); });
    }
    ~MisbehavingDaemon()
    {
        ::close(m_stopPipe[1]);
        m_thread.join();
        ::close(m_stopPipe[0]);
        ::close(m_listenFd);
        ::unlink(m_path.c_str());
    }

    int accepted() const { return m_accepted; }

private:
    void serve()
    {
        while (true) {
            pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0)
                return;
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            {
                // Reads time out: a client that sends nothing does not hold the daemon.
                const timeval bound{5, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
                testsupport::WireConnection connection(fd);
                if (m_answer)
                    m_answer(connection);
            }
            ++m_accepted;
        }
    }

    const std::string m_path;
    const Answer m_answer;
    int m_listenFd = -1;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

// usbmuxd's framing: a 16-byte header (length, version, type, tag), then the message.
struct MuxHeader {
    std::uint32_t length, version, message, tag;
};

// Takes the client's request (whatever it asked) and sends `messages` back,
// each as a message of type `type`.
MisbehavingDaemon::Answer answering(std::uint32_t type, std::vector<std::string> messages)
{
    return [type, messages](testsupport::WireConnection& connection) {
        MuxHeader request{};
        if (!connection.readExact(&request, sizeof request) || request.length < sizeof request ||
            request.length > 65536)
            return;
        std::string body(request.length - sizeof request, '\0');
        if (!connection.readExact(body.data(), body.size()))
            return;
        for (const std::string& message : messages) {
            const MuxHeader header{std::uint32_t(sizeof header + message.size()), 1, type, request.tag};
            if (!connection.writeAll(&header, sizeof header) || !connection.writeAll(message.data(), message.size()))
                return;
        }
    };
}

std::string plistMessage(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + body + "</dict>\n</plist>\n";
}

const std::string kListening = plistMessage(
    "<key>MessageType</key><string>Result</string><key>Number</key><integer>0</integer>");

// usbmuxd's serial number of device `number`, and the identifier it is heard by.
std::string serialOf(std::uint32_t number)
{
    char serial[41];
    std::snprintf(serial, sizeof serial, "%040x", number);
    return serial;
}

std::string attached(std::uint32_t number)
{
    const std::string id = "<key>DeviceID</key><integer>" + std::to_string(number) + "</integer>";
    return plistMessage("<key>MessageType</key><string>Attached</string>" + id + "<key>Properties</key><dict>" + id +
                        "<key>SerialNumber</key><string>" + serialOf(number) +
                        "</string><key>ConnectionType</key><string>USB</string></dict>");
}

std::string detached(std::uint32_t number)
{
    return plistMessage("<key>MessageType</key><string>Detached</string><key>DeviceID</key><integer>" +
                        std::to_string(number) + "</integer>");
}

// The listener on its own, recording what it hears.
class HeardEvents {
public:
    HeardEvents()
        : m_listener([this](const UsbmuxdListener::Event& event) {
              std::lock_guard lock(m_mutex);
              m_events.push_back(event);
          })
    {
    }
    ~HeardEvents() { m_listener.stop(); }

    bool start() { return m_listener.start(); }
    // The first `count` events, once they are heard; the listener stops then.
    std::vector<UsbmuxdListener::Event> first(std::size_t count)
    {
        testsupport::pollUntil([&] {
            std::lock_guard lock(m_mutex);
            return m_events.size() >= count;
        });
        m_listener.stop();
        std::vector<UsbmuxdListener::Event> events = m_events;
        events.resize(std::min(events.size(), count));
        return events;
    }

private:
    std::mutex m_mutex;
    std::vector<UsbmuxdListener::Event> m_events;
    UsbmuxdListener m_listener;
};

class UsbmuxdListening : public testing::Test {
protected:
    UsbmuxdListening() { ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + socketPath).c_str(), 1); }
    ~UsbmuxdListening() override
    {
        manager.unsubscribe();
        ::unsetenv("USBMUXD_SOCKET_ADDRESS");
    }

    void subscribe()
    {
        ASSERT_TRUE(manager.subscribe([this](const std::shared_ptr<Device>& device, DeviceMessage message) {
            if (device)
                reports.push_back({device, message});
        }));
    }
    // Waits for the report number `index` (from 0) and says whether it is `message`.
    bool reported(std::size_t index, DeviceMessage message)
    {
        return dispatcher.runUntil([&] { return reports.size() > index; }) && reports[index].message == message &&
               reports[index].device->identifier() == device.udid();
    }

    testsupport::TempDir dir;
    std::string socketPath = dir.file("usbmuxd.sock");
    testsupport::SimulatedDeviceFixture device{dir.file("devices")};
    testsupport::ManualDispatcher dispatcher;
    LibimobiledeviceManager manager{dispatcher};
    std::vector<HeardDevice> reports;
};

} // namespace

// The library's own listener leaked a socket on each hang-up, thousands a
// second, until the program stopped on a descriptor too large for select().
TEST_F(UsbmuxdListening, AUsbmuxdThatMisbehavesLeavesNoSocketOpenAndTheDeviceIsFoundOnceOneAnswers)
{
    struct Row {
        const char* name;
        MisbehavingDaemon::Answer answer;
    };
    const Row rows[] = {
        {"hangs up at once", nullptr},
        {"refuses to listen", answering(8, {plistMessage("<key>MessageType</key><string>Result</string>"
                                                         "<key>Number</key><integer>1</integer>")})},
        {"answers with no property list", answering(8, {"nonsense"})},
        {"answers in another protocol", answering(1, {std::string(4, '\0')})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = openDescriptors();
        {
            MisbehavingDaemon daemon(socketPath, row.answer);
            subscribe();
            // Several attempts of the listener's own, besides any the probe made.
            const int attempts = daemon.accepted() + 4;
            EXPECT_TRUE(testsupport::pollUntil([&] { return daemon.accepted() >= attempts; }));
            manager.unsubscribe();
        }
        EXPECT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
        EXPECT_EQ(openDescriptors(), before);
        dispatcher.runPending();
        EXPECT_TRUE(reports.empty());
    }

    // The same socket, now answered by a usbmuxd that knows the device.
    testsupport::WireDevice wire(socketPath, device.folder());
    subscribe();
    ASSERT_TRUE(wire.start());
    EXPECT_TRUE(reported(0, DeviceMessage::Arrived));
}

// usbmuxd at a socket of its own: not there yet when the program starts, then
// killed and started again. The library waited for the system's socket to
// appear and never looked at this one again.
TEST_F(UsbmuxdListening, TheDeviceIsFoundWhenUsbmuxdComesLateAndAgainAfterItWasKilledAndRestarted)
{
    subscribe();
    const auto startUsbmuxd = [&] {
        return testsupport::spawnProgram({QUENBAR_WIRE_DEVICE, socketPath, device.folder()});
    };
    pid_t usbmuxd = startUsbmuxd();
    ASSERT_GT(usbmuxd, 0);
    EXPECT_TRUE(reported(0, DeviceMessage::Arrived));

    // Killed: its socket stays behind, and nobody answers there.
    ::kill(usbmuxd, SIGKILL);
    ::waitpid(usbmuxd, nullptr, 0);
    EXPECT_TRUE(reported(1, DeviceMessage::Removed));
    usbmuxd = startUsbmuxd();
    ASSERT_GT(usbmuxd, 0);
    EXPECT_TRUE(reported(2, DeviceMessage::Arrived));
    // The device found again serves.
    if (reports.size() > 2) {
        const std::shared_ptr<Device> again = reports[2].device;
        EXPECT_NE(again, reports[0].device);
        EXPECT_TRUE(again->connect() && again->startSession());
        again->stopSession();
        again->disconnect();
    }
    ::kill(usbmuxd, SIGTERM);
    ::waitpid(usbmuxd, nullptr, 0);
}

// A message nested 90,000 arrays deep (630 KB, within the size allowed)
// overflowed the listener thread's stack in the library's parse and ended the
// program. It is refused like any other nonsense: the connection closes and the
// next one hears the device again.
TEST_F(UsbmuxdListening, AMessageNestedTooDeeplyIsRefusedAndTheDeviceIsHeardAgain)
{
    const std::string deep = testsupport::nestedArraysPlist(90000);
    ASSERT_LT(deep.size(), 1024u * 1024u);
    MisbehavingDaemon daemon(socketPath, answering(8, {kListening, attached(1), deep}));
    HeardEvents heard;
    ASSERT_TRUE(heard.start());
    const std::vector<UsbmuxdListener::Event> events = heard.first(3);
    ASSERT_EQ(events.size(), 3u);
    const DeviceMessage expected[] = {DeviceMessage::Arrived, DeviceMessage::Removed, DeviceMessage::Arrived};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].message, expected[i]) << i;
        EXPECT_EQ(events[i].identifier, serialOf(1)) << i;
    }
}

// A usbmuxd announcing device after device (200,000 of them grew the program
// by 31 MB) is heard up to kMaxDevices at once; one more is heard once one of
// them leaves.
TEST_F(UsbmuxdListening, NoMoreThanTheMostDevicesAreHeardAtOnce)
{
    constexpr auto kMost = std::uint32_t(UsbmuxdListener::kMaxDevices);
    std::vector<std::string> messages{kListening};
    for (std::uint32_t number = 1; number <= kMost + 8; ++number)
        messages.push_back(attached(number));
    messages.push_back(detached(1));
    messages.push_back(attached(kMost + 9));
    MisbehavingDaemon daemon(socketPath, answering(8, messages));
    HeardEvents heard;
    ASSERT_TRUE(heard.start());
    // The arrivals, one departure and one more arrival, then the departure of
    // every device heard when the daemon hangs up.
    const std::vector<UsbmuxdListener::Event> events = heard.first(2 * kMost + 2);
    ASSERT_EQ(events.size(), 2 * kMost + 2);
    for (std::uint32_t i = 0; i < kMost; ++i) {
        ASSERT_EQ(events[i].message, DeviceMessage::Arrived) << i;
        ASSERT_EQ(events[i].identifier, serialOf(i + 1)) << i;
    }
    EXPECT_EQ(events[kMost].message, DeviceMessage::Removed);
    EXPECT_EQ(events[kMost].identifier, serialOf(1));
    EXPECT_EQ(events[kMost + 1].message, DeviceMessage::Arrived);
    EXPECT_EQ(events[kMost + 1].identifier, serialOf(kMost + 9));
    std::set<std::string> removed;
    for (std::size_t i = kMost + 2; i < events.size(); ++i) {
        EXPECT_EQ(events[i].message, DeviceMessage::Removed) << i;
        removed.insert(events[i].identifier);
    }
    EXPECT_EQ(removed.size(), kMost);
    EXPECT_EQ(removed.count(serialOf(1)), 0u);
    EXPECT_EQ(removed.count(serialOf(kMost + 9)), 1u);
}
