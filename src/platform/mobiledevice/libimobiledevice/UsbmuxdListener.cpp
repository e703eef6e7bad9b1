#include "UsbmuxdListener.h"

#include "platform/Plist.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <strings.h>
#include <system_error>
#include <utility>

namespace platform::mobiledevice {

namespace {

using Clock = std::chrono::steady_clock;

// usbmuxd's framing: a 16-byte header in the host's byte order (the length of
// the whole message, the protocol, the message's type, a tag), then the
// message, a property list in the protocol asked for here.
struct MuxHeader {
    std::uint32_t length;
    std::uint32_t version;
    std::uint32_t message;
    std::uint32_t tag;
};
constexpr std::uint32_t kMuxPlistProtocol = 1;
constexpr std::uint32_t kMuxPlistMessage = 8;
// A list of hundreds of devices fits many times over; anything longer is nonsense.
constexpr std::uint32_t kMaxMuxMessage = 1024 * 1024;
constexpr const char* kSystemMuxSocket = "/var/run/usbmuxd";

// A descriptor, closed when it goes out of scope.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    explicit OwnedFd(int value) : fd(value) {}
    OwnedFd(OwnedFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    OwnedFd& operator=(OwnedFd&&) = delete;
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

enum class Wait { Ready, Woken, TimedOut, Failed };

// Waits until `fd` is ready for `events` (none: only the other two), the
// listener is woken, or the deadline passes (none: no deadline).
Wait waitFor(int fd, short events, int wakeFd, std::optional<Clock::time_point> deadline)
{
    while (true) {
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                return Wait::TimedOut;
            timeout = int(std::min<decltype(left)>(left, INT_MAX));
        }
        // A negative descriptor is passed over by poll().
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, events, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Wait::Failed;
        }
        if (fds[0].revents != 0)
            return Wait::Woken;
        // Hang-ups and errors count as ready: the call that follows tells which.
        if (fds[1].revents != 0)
            return Wait::Ready;
    }
}

OwnedFd connectTo(int family, const sockaddr* address, socklen_t length, int wakeFd, Clock::time_point deadline)
{
    OwnedFd socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd < 0)
        return {};
    if (::connect(socket.fd, address, length) == 0)
        return socket;
    if (errno != EINPROGRESS && errno != EINTR)
        return {};
    int error = 0;
    socklen_t size = sizeof error;
    if (waitFor(socket.fd, POLLOUT, wakeFd, deadline) != Wait::Ready ||
        ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        return {};
    return socket;
}

OwnedFd connectToPath(const std::string& path, int wakeFd, Clock::time_point deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return connectTo(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address, wakeFd, deadline);
}

OwnedFd connectToHost(const std::string& host, const std::string& port, int wakeFd, Clock::time_point deadline)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return {};
    for (const addrinfo* at = found; at; at = at->ai_next) {
        OwnedFd socket = connectTo(at->ai_family, at->ai_addr, at->ai_addrlen, wakeFd, deadline);
        if (socket.fd >= 0) {
            ::freeaddrinfo(found);
            return socket;
        }
    }
    ::freeaddrinfo(found);
    return {};
}

// usbmuxd's socket at the address as the library reads it: "UNIX:<path>",
// "<host>:<port>" or "[<IPv6 address>]:<port>"; anything else (or nothing)
// means the system's socket.
OwnedFd connectToUsbmuxd(const std::string& address, int wakeFd, Clock::time_point deadline)
{
    if (address.starts_with("UNIX:"))
        return connectToPath(address.size() > 5 ? address.substr(5) : kSystemMuxSocket, wakeFd, deadline);
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos)
        return connectToPath(kSystemMuxSocket, wakeFd, deadline);
    const std::string port = address.substr(colon + 1);
    std::string host = address.substr(0, colon);
    if (host.starts_with('[') && host.ends_with(']'))
        host = host.substr(1, host.size() - 2);
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int number = digits ? std::atoi(port.c_str()) : 0;
    if (host.empty() || number <= 0 || number > 65535)
        return connectToPath(kSystemMuxSocket, wakeFd, deadline);
    return connectToHost(host, port, wakeFd, deadline);
}

bool sendAll(int fd, const std::string& bytes, int wakeFd, Clock::time_point deadline)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(fd, POLLOUT, wakeFd, deadline) != Wait::Ready)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

std::string listenRequest()
{
    const PlistPtr request(plist_new_dict());
    plist_dict_set_item(request.get(), "MessageType", plist_new_string("Listen"));
    plist_dict_set_item(request.get(), "ClientVersionString", plist_new_string("quenbar"));
    plist_dict_set_item(request.get(), "ProgName", plist_new_string("quenbar"));
    plist_dict_set_item(request.get(), "kLibUSBMuxVersion", plist_new_uint(3));
    const std::string xml = plistToXml(request.get());
    const MuxHeader header{std::uint32_t(sizeof(MuxHeader) + xml.size()), kMuxPlistProtocol, kMuxPlistMessage, 1};
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + xml;
}

// A device's identifier as the library names it, so that the device can be
// opened by it: at most 43 characters, a dash after the eighth of a
// 24-character serial, and the device number as the last eight digits of the
// all-f serial.
std::string identifierOf(std::string serial, std::uint32_t number)
{
    serial.resize(std::min<std::size_t>(serial.size(), 43));
    if (serial.size() == 24)
        serial.insert(8, "-");
    if (::strcasecmp(serial.c_str(), "ffffffffffffffffffffffffffffffffffffffff") == 0) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", number);
        serial.replace(32, 8, digits);
    }
    return serial;
}

} // namespace

UsbmuxdListener::UsbmuxdListener(Handler handler) : m_handler(std::move(handler)) {}

UsbmuxdListener::~UsbmuxdListener()
{
    stop();
}

bool UsbmuxdListener::start()
{
    if (m_thread.joinable())
        return true;
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return false;
    m_stopping = false;
    // Read here, once: the environment is not for a thread of ours to read while others may change it.
    const char* address = std::getenv("USBMUXD_SOCKET_ADDRESS");
    m_address = address ? address : "";
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
        return false;
    }
    return true;
}

void UsbmuxdListener::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    const std::uint64_t one = 1;
    // An eventfd takes the write unless its count would overflow, which one write a stop cannot make.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    ::close(m_wakeFd);
    m_wakeFd = -1;
}

void UsbmuxdListener::run()
{
    while (!m_stopping) {
        listenOnce();
        detachAll();
        if (waitFor(-1, 0, m_wakeFd, Clock::now() + kRetryDelay) != Wait::TimedOut)
            return;
    }
}

void UsbmuxdListener::listenOnce()
{
    const Clock::time_point answerBy = Clock::now() + kAnswerBound;
    const OwnedFd socket = connectToUsbmuxd(m_address, m_wakeFd, answerBy);
    if (socket.fd < 0 || !sendAll(socket.fd, listenRequest(), m_wakeFd, answerBy))
        return;
    bool listening = false;
    std::string received;
    char chunk[16384];
    while (true) {
        // Until usbmuxd has agreed to listen, it has a bound; then events come when they come.
        if (waitFor(socket.fd, POLLIN, m_wakeFd, listening ? std::nullopt : std::optional(answerBy)) != Wait::Ready)
            return;
        const ssize_t n = ::recv(socket.fd, chunk, sizeof chunk, 0);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return;
        }
        received.append(chunk, std::size_t(n));
        while (received.size() >= sizeof(MuxHeader)) {
            MuxHeader header{};
            std::memcpy(&header, received.data(), sizeof header);
            if (header.length < sizeof header || header.length > kMaxMuxMessage)
                return;
            if (received.size() < header.length)
                break;
            const std::string payload = received.substr(sizeof header, header.length - sizeof header);
            received.erase(0, header.length);
            if (!handleMessage(header.message, payload, listening))
                return;
        }
    }
}

bool UsbmuxdListener::handleMessage(std::uint32_t type, const std::string& payload, bool& listening)
{
    if (type != kMuxPlistMessage)
        return false;
    const PlistPtr message = parsePlist(payload);
    if (!message || plist_get_node_type(message.get()) != PLIST_DICT)
        return false;
    const std::string kind = plistString(message.get(), "MessageType").value_or("");
    if (!listening) {
        // The first answer says whether usbmuxd listens for us.
        listening = kind == "Result" && plistUInt(message.get(), "Number") == 0u;
        return listening;
    }
    if (kind == "Attached") {
        plist_t properties = plist_dict_get_item(message.get(), "Properties");
        if (!properties || plist_get_node_type(properties) != PLIST_DICT)
            return true;
        const std::optional<std::uint64_t> number = plistUInt(properties, "DeviceID");
        const std::optional<std::string> serial = plistString(properties, "SerialNumber");
        const std::string connection = plistString(properties, "ConnectionType").value_or("");
        const InterfaceType interface = connection == "USB"       ? InterfaceType::USB
                                        : connection == "Network" ? InterfaceType::Network
                                                                  : InterfaceType::Unknown;
        // What the library could not open either is not reported.
        if (!number || !serial || serial->empty() || serial->find('\0') != std::string::npos ||
            interface == InterfaceType::Unknown)
            return true;
        const Attached device{identifierOf(*serial, std::uint32_t(*number)), interface};
        const auto known = m_devices.find(*number);
        if (known != m_devices.end()) {
            if (known->second.identifier == device.identifier && known->second.type == device.type)
                return true;
            report(known->second, DeviceMessage::Removed);
            known->second = device;
        } else if (m_devices.size() < kMaxDevices) {
            m_devices.emplace(*number, device);
        } else {
            return true; // a flood of announcements: not heard
        }
        report(device, DeviceMessage::Arrived);
    } else if (kind == "Detached" || kind == "Paired") {
        const std::optional<std::uint64_t> number = plistUInt(message.get(), "DeviceID");
        const auto known = number ? m_devices.find(*number) : m_devices.end();
        if (known == m_devices.end())
            return true;
        if (kind == "Paired") {
            report(known->second, DeviceMessage::Other);
            return true;
        }
        const Attached device = known->second;
        m_devices.erase(known);
        report(device, DeviceMessage::Removed);
    }
    return true;
}

void UsbmuxdListener::report(const Attached& device, DeviceMessage message)
{
    m_handler({device.identifier, device.type, message});
}

void UsbmuxdListener::detachAll()
{
    const std::map<std::uint64_t, Attached> devices = std::exchange(m_devices, {});
    for (const auto& [number, device] : devices)
        report(device, DeviceMessage::Removed);
}

} // namespace platform::mobiledevice
