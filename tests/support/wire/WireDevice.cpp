/*
 * Plays usbmuxd and one simulated device over a Unix socket, so that libimobiledevice clients can
 * run against a folder. An accept thread gives each client its own thread, which answers mux
 * requests until Listen or Connect takes the connection over. Connect leads to lockdown or to a
 * service that lockdown's StartService put under a port beforehand. Plug state, pair records,
 * trusted hosts, faults and connection sets are shared under m_mutex, which is released before
 * hanging up, joining or stalling. start() must succeed before clients can connect, and stop()
 * ends every thread.
 */
#include "WireDevice.h"

#include "WireAfcServer.h"
#include "WireBackupServer.h"
#include "WireCertificates.h"

#include "platform/AtomicFile.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/house_arrest.h>
#include <libimobiledevice/installation_proxy.h>
#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/notification_proxy.h>
#include <libimobiledevice/sbservices.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <utility>

namespace testsupport {

using platform::PlistPtr;
using platform::plistString;
using platform::mobiledevice::IconOutcome;
using platform::mobiledevice::Service;
using platform::mobiledevice::SimulatedAfcConnection;
using platform::mobiledevice::SimulatedDevice;

namespace {

// usbmuxd's framing: a 16-byte header (length, version, message type, tag),
// then an XML property list.
struct MuxHeader {
    // Four 32-bit fields leave no padding, so the struct is read from and written to the socket as
    // it lies in memory, in the machine's own byte order. The length counts these 16 bytes too.
    std::uint32_t length;
    std::uint32_t version;
    std::uint32_t message;
    std::uint32_t tag;
};
// Required in the header of every request and set in the header of every answer and event.
constexpr std::uint32_t kMuxPlistMessage = 8;
// Bounds the buffer that serveClient allocates from a length the client chose; devicePlist uses
// the same limit for the file it reads.
constexpr std::uint32_t kMaxMuxMessage = 1024 * 1024;

// Sent as the Number of a Result message. BadDevice also answers a request for a pair record that
// is not there.
enum MuxResult : std::uint32_t { Ok = 0, BadCommand = 1, BadDevice = 2, ConnectionRefused = 3 };

// The service names as the library's clients ask for them.
constexpr const char* kMediaService = AFC_SERVICE_NAME;
// Served like the media service: both open an AFC connection as soon as the client connects to the
// port.
constexpr const char* kRootService = "com.apple.afc2";
constexpr const char* kHouseArrestService = HOUSE_ARREST_SERVICE_NAME;
constexpr const char* kNotificationService = NP_SERVICE_NAME;
constexpr const char* kInstallationService = INSTPROXY_SERVICE_NAME;
constexpr const char* kSpringboardService = SBSERVICES_SERVICE_NAME;
constexpr const char* kBackupService = MOBILEBACKUP2_SERVICE_NAME;

// Start of the dynamic port range, to which startService returns after 65535. The ports are only
// keys into m_pendingServices; no socket listens on them.
constexpr std::uint16_t kFirstServicePort = 49152;
constexpr const char* kBackupDomain = "com.apple.mobile.backup";

PlistPtr dict()
{
    return PlistPtr(plist_new_dict());
}

// The dictionary takes over the new string node, so nothing is left to free here. A value already
// under the key is replaced.
void setString(plist_t node, const char* key, const std::string& value)
{
    plist_dict_set_item(node, key, plist_new_string(value.c_str()));
}

PlistPtr muxResult(std::uint32_t number)
{
    PlistPtr result = dict();
    setString(result.get(), "MessageType", "Result");
    plist_dict_set_item(result.get(), "Number", plist_new_uint(number));
    return result;
}

// Lockdown reports failure as an Error entry in an otherwise normal answer; the house arrest and
// application services here use the same form.
PlistPtr lockdownError(const char* error)
{
    PlistPtr answer = dict();
    setString(answer.get(), "Error", error);
    return answer;
}

// Only the last group varies, so equal seeds give equal identifiers: 0xB01D ends in 00000000B01D.
// Twelve digits is the minimum width, and a seed above 48 bits would make the text longer.
std::string uuid(std::uint64_t seed)
{
    char text[64];
    std::snprintf(text, sizeof text, "0A1B2C3D-0000-4000-8000-%012llX", static_cast<unsigned long long>(seed));
    return text;
}

// Null when the device opens no connection or one of another type; callers take that as a refusal.
std::shared_ptr<SimulatedAfcConnection> openFiles(SimulatedDevice& device, const std::shared_ptr<Service>& service)
{
    return std::dynamic_pointer_cast<SimulatedAfcConnection>(device.openAfc(service));
}

bool isFileService(const std::string& name)
{
    return name == kMediaService || name == kRootService;
}

// The app's attributes the browse asked for (all when it named none).
PlistPtr selectedAttributes(plist_t app, plist_t wanted)
{
    // Without an array of names the whole entry is copied. An empty array is still a selection and
    // yields an empty dictionary.
    if (!wanted || plist_get_node_type(wanted) != PLIST_ARRAY)
        return PlistPtr(plist_copy(app));
    PlistPtr selected = dict();
    for (uint32_t i = 0; i < plist_array_get_size(wanted); ++i) {
        const std::string key = platform::plistStringValue(plist_array_get_item(wanted, i));
        // An attribute the app lacks is left out rather than reported. The value is copied because
        // the new dictionary takes ownership of what it is given, while this one still belongs to
        // the app.
        if (plist_t value = plist_dict_get_item(app, key.c_str()))
            plist_dict_set_item(selected.get(), key.c_str(), plist_copy(value));
    }
    return selected;
}

} // namespace

// The folder's last path component becomes the device identifier: /tmp/devices/abc gives abc. A
// trailing slash would leave it empty. As m_identifier is built from m_folder, m_folder has to be
// declared before it in the class.
WireDevice::WireDevice(std::string socketPath, std::string deviceFolder)
    : m_socketPath(std::move(socketPath)), m_folder(std::move(deviceFolder)),
      m_identifier(std::filesystem::path(m_folder).filename().string()), m_systemBuid(uuid(0xB01D))
{
}

WireDevice::~WireDevice()
{
    stop();
}

// False when the path is too long or the socket cannot be set up; no thread runs in that case. On
// success a device is plugged in and clients are being accepted.
bool WireDevice::start()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison includes equality to keep room for the terminating zero that strcpy writes.
    if (m_socketPath.size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, m_socketPath.c_str());
    // A socket file left at the path would make bind fail, so it is removed first.
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(m_socketPath.c_str());
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 16) != 0)
        return false;

    // Comes before the accept thread starts, so the first client already finds a device and, if it
    // was paired, its record.
    plugIn();
    // A device paired already: the computer holds a record the device trusts.
    if (simulated()->isPaired()) {
        // The fixed seed gives the same host ID on every start. The record and the trusted host
        // must carry the same ID, or StartSession would refuse the computer that uses the record.
        const std::string hostId = uuid(0x4057);
        const PlistPtr record = WireCertificates::shared().makePairRecord(hostId, m_systemBuid);
        // As the computer kept it from the device's answer to Pair.
        const std::string escrow = escrowBag();
        plist_dict_set_item(record.get(), "EscrowBag", plist_new_data(escrow.data(), escrow.size()));
        std::lock_guard lock(m_mutex);
        m_pairRecords[m_identifier] = platform::plistToXml(record.get());
        // The device's side of the pairing: serveLockdown later looks up this certificate by host
        // ID for the TLS handshake, just as it does for one that pair() stored.
        m_trustedHosts[hostId] = *platform::plistData(record.get(), "DeviceCertificate");
    }
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

// Ends the threads in a fixed order: first the accept thread, so that no client can be added, then
// the clients. Has no effect before start() or on a second call, as the descriptor is then
// negative.
void WireDevice::stop()
{
    if (m_listenFd < 0)
        return;
    {
        // Changing the flag under the mutex keeps restart() from missing the wake-up between
        // testing the flag and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Wakes a restart() that is waiting to plug in again; the shutdown after it makes a blocked
    // accept4 return with an error, which ends acceptLoop.
    m_stopped.notify_all();
    ::shutdown(m_listenFd, SHUT_RDWR);
    // The descriptor is closed only after this join, so its number cannot be reused while accept4
    // may still be using it.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    ::unlink(m_socketPath.c_str());
    std::vector<Client> clients;
    {
        // Hanging up makes blocked reads return, which lets the serving threads finish.
        std::lock_guard lock(m_mutex);
        for (const auto& connection : m_openConnections)
            connection->hangUp();
        // Moved out so that the joins below run without the lock: each client thread takes m_mutex
        // once more before it ends, and joining under it would deadlock.
        clients.swap(m_clients);
    }
    for (Client& client : clients)
        client.thread.join();
    if (const auto device = simulated())
        device->unplug();
}

// The caller gets shared ownership, so it can go on using the device it began with even after
// plugIn() has put a new one in its place.
std::shared_ptr<SimulatedDevice> WireDevice::simulated() const
{
    std::lock_guard lock(m_mutex);
    return m_simulated;
}

// A snapshot: changes made later do not show in it. Faults that are used up are therefore altered
// in m_faults itself, under the lock.
WireDevice::Faults WireDevice::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

// The change is made with the mutex held, so serving threads that spend the same faults see it
// either entirely or not at all.
void WireDevice::updateFaults(const std::function<void(Faults&)>& change)
{
    std::lock_guard lock(m_mutex);
    change(m_faults);
}

bool WireDevice::hasPairRecord() const
{
    std::lock_guard lock(m_mutex);
    return m_pairRecords.count(m_identifier) != 0;
}

// Clears the device's side only. The computer keeps its pair record, so its next StartSession or
// ValidatePair is answered with InvalidHostID.
void WireDevice::forgetTrustedHosts()
{
    std::lock_guard lock(m_mutex);
    m_trustedHosts.clear();
}

bool WireDevice::isPluggedIn() const
{
    std::lock_guard lock(m_mutex);
    return m_pluggedIn;
}

// The device number grows by one with each plug-in and is kept on unplugging, so one start
// followed by one restart gives 2.
unsigned WireDevice::plugCount() const
{
    std::lock_guard lock(m_mutex);
    return m_deviceNumber;
}

// Reads the device and its number without locking, so the caller must hold m_mutex.
PlistPtr WireDevice::attachedMessage() const
{
    PlistPtr properties = dict();
    if (m_simulated->interfaceType() == platform::mobiledevice::InterfaceType::Network) {
        setString(properties.get(), "ConnectionType", "Network");
        // A sockaddr_in as usbmuxd hands it over: length, family, port, address.
        const unsigned char address[16] = {16, AF_INET, 0, 0, 127, 0, 0, 1};
        plist_dict_set_item(properties.get(), "NetworkAddress",
                            plist_new_data(reinterpret_cast<const char*>(address), sizeof address));
    } else {
        setString(properties.get(), "ConnectionType", "USB");
        plist_dict_set_item(properties.get(), "ProductID", plist_new_uint(0x12a0));
        plist_dict_set_item(properties.get(), "LocationID", plist_new_uint(0x14100000));
    }
    plist_dict_set_item(properties.get(), "DeviceID", plist_new_uint(m_deviceNumber));
    setString(properties.get(), "SerialNumber", m_identifier);

    PlistPtr message = dict();
    setString(message.get(), "MessageType", "Attached");
    plist_dict_set_item(message.get(), "DeviceID", plist_new_uint(m_deviceNumber));
    // Ownership passes to the message, hence release().
    plist_dict_set_item(message.get(), "Properties", properties.release());
    return message;
}

// The caller must hold m_mutex, which guards the listener set. Tag 0 marks a message that answers
// no request. A failed write is ignored, because a listener that is gone is removed by its own
// thread.
void WireDevice::sendEvent(plist_t event)
{
    for (const auto& listener : m_listeners)
        answerMux(*listener, 0, event);
}

// Each plug-in makes a fresh device from the folder. If one is plugged in already, the new object
// is dropped and no event goes out.
void WireDevice::plugIn()
{
    auto device = std::make_shared<SimulatedDevice>(m_folder);
    // The folder's own unplug fault pulls the wire's cable too.
    device->setRemovalHandler([this](const std::shared_ptr<SimulatedDevice>&) { unplug(); });
    std::lock_guard lock(m_mutex);
    if (m_pluggedIn)
        return;
    m_simulated = std::move(device);
    // Raised before the event is built, so Attached carries the new number and a Connect with the
    // previous one gets BadDevice.
    ++m_deviceNumber;
    m_pluggedIn = true;
    sendEvent(attachedMessage().get());
}

// Tells the listeners, cuts every connection to the device and forgets the ports handed out.
// Listeners stay connected to hear of the next plug-in. m_simulated is kept, so simulated()
// returns the unplugged device until plugIn() replaces it.
void WireDevice::unplug()
{
    std::set<std::shared_ptr<WireConnection>> dropped;
    std::shared_ptr<SimulatedDevice> device;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pluggedIn)
            return;
        // Cleared first, so a second call, such as one from the removal handler while the device
        // is being unplugged, returns at the test above.
        m_pluggedIn = false;
        PlistPtr detached = dict();
        setString(detached.get(), "MessageType", "Detached");
        plist_dict_set_item(detached.get(), "DeviceID", plist_new_uint(m_deviceNumber));
        sendEvent(detached.get());
        // The swap takes the connections out while the lock is held; the local set keeps them
        // alive for the hang-up that follows without it.
        dropped.swap(m_deviceConnections);
        m_pendingServices.clear();
        device = m_simulated;
    }
    // Runs unlocked, since the serving threads need m_mutex to deregister and the device's removal
    // handler leads back into this method.
    for (const auto& connection : dropped)
        connection->hangUp();
    device->unplug();
}

void WireDevice::postNotification(const std::string& name)
{
    if (const auto device = simulated())
        device->postNotification(name);
}

// Runs on its own thread until accept4 fails for a reason other than an interrupting signal, which
// is how stop() ends it.
void WireDevice::acceptLoop()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        auto connection = std::make_shared<WireConnection>(fd);
        // Shared by the client's thread, which sets it as its last act under the lock, and the
        // entry in m_clients, which is joined once it is set.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(m_mutex);
        // Joins the clients that are done, so a long run does not pile them up.
        std::erase_if(m_clients, [](Client& client) {
            if (!client.finished->load())
                return false;
            // Cannot deadlock although m_mutex is held: the flag is set under the same mutex, so a
            // thread seen as finished has already released it and needs it no more.
            client.thread.join();
            return true;
        });
        // Registered before the thread starts, so stop() can find and hang up the connection from
        // the beginning.
        m_openConnections.insert(connection);
        // The new thread cannot deregister before this entry is complete, because it needs the
        // mutex that is held here.
        m_clients.push_back({std::thread([this, connection, finished] {
                                 serveClient(connection);
                                 std::lock_guard done(m_mutex);
                                 m_openConnections.erase(connection);
                                 m_deviceConnections.erase(connection);
                                 m_listeners.erase(connection);
                                 finished->store(true);
                             }),
                             finished});
    }
}

// The tag lets the client match the answer to its request. Header and list go out in a single
// write, so an event from another thread does not come between them. A list of 100 bytes gives a
// length of 116.
bool WireDevice::answerMux(WireConnection& connection, std::uint32_t tag, plist_t message)
{
    const std::string xml = platform::plistToXml(message);
    MuxHeader header{static_cast<std::uint32_t>(sizeof(MuxHeader) + xml.size()), 1, kMuxPlistMessage, tag};
    std::string packet(reinterpret_cast<const char*>(&header), sizeof header);
    packet += xml;
    return connection.writeAll(packet.data(), packet.size());
}

// Answers any number of requests on one connection. Listen and Connect do not come back to this
// loop: the connection then belongs to them until it ends.
void WireDevice::serveClient(const std::shared_ptr<WireConnection>& connection)
{
    while (true) {
        MuxHeader header{};
        // A length below 16 would wrap around in the subtraction below and ask for a huge buffer.
        // Either bad length ends the connection, as the start of the next message can no longer be
        // found.
        if (!connection->readExact(&header, sizeof header) || header.length < sizeof header ||
            header.length > kMaxMuxMessage)
            return;
        std::string payload(header.length - sizeof header, '\0');
        if (!connection->readExact(payload.data(), payload.size()))
            return;
        const PlistPtr request = platform::parsePlist(payload);
        const std::string type = plistString(request.get(), "MessageType").value_or("");
        // The payload has been read in full, so the stream stands at the next header and the
        // client can be told of the error and go on.
        if (header.message != kMuxPlistMessage || !request) {
            answerMux(*connection, header.tag, muxResult(BadCommand).get());
            continue;
        }
        if (type == "Listen")
            return listen(connection, header.tag);
        if (type == "Connect")
            return connectToPort(connection, header.tag, request.get());

        PlistPtr answer;
        const std::string recordId = plistString(request.get(), "PairRecordID").value_or("");
        if (type == "ListDevices") {
            plist_t list = plist_new_array();
            // Held to the end of this branch, because attachedMessage() needs it. An unplugged
            // device leaves the list empty, which is still a valid answer.
            std::lock_guard lock(m_mutex);
            if (m_pluggedIn)
                plist_array_append_item(list, attachedMessage().release());
            answer = dict();
            plist_dict_set_item(answer.get(), "DeviceList", list);
        } else if (type == "ReadBUID") {
            answer = dict();
            setString(answer.get(), "BUID", m_systemBuid);
        } else if (type == "ReadPairRecord") {
            std::lock_guard lock(m_mutex);
            const auto found = m_pairRecords.find(recordId);
            if (found == m_pairRecords.end()) {
                // No record under this ID, as before the first pairing or after DeletePairRecord.
                answer = muxResult(BadDevice);
            } else {
                answer = dict();
                plist_dict_set_item(answer.get(), "PairRecordData",
                                    plist_new_data(found->second.data(), found->second.size()));
            }
        } else if (type == "SavePairRecord") {
            const auto data = platform::plistData(request.get(), "PairRecordData");
            std::lock_guard lock(m_mutex);
            if (data && !recordId.empty())
                m_pairRecords[recordId] = *data;
            answer = muxResult(data ? Ok : BadCommand);
        } else if (type == "DeletePairRecord") {
            std::lock_guard lock(m_mutex);
            // Deleting a record that does not exist also counts as success. The device's trust in
            // the host is not touched.
            m_pairRecords.erase(recordId);
            answer = muxResult(Ok);
        } else {
            answer = muxResult(BadCommand);
        }
        if (!answerMux(*connection, header.tag, answer.get()))
            return;
    }
}

void WireDevice::listen(const std::shared_ptr<WireConnection>& connection, std::uint32_t tag)
{
    {
        // The reply, the registration and the first Attached share one lock with plugIn() and
        // unplug(). A plug-in thus reaches the listener exactly once: through this method if it
        // came before, through sendEvent if it comes after.
        std::lock_guard lock(m_mutex);
        if (!answerMux(*connection, tag, muxResult(Ok).get()))
            return;
        m_listeners.insert(connection);
        if (m_pluggedIn)
            answerMux(*connection, 0, attachedMessage().get());
    }
    // The listener only hangs up; anything it sends is ignored.
    char byte;
    while (connection->readExact(&byte, 1)) {
    }
}

// Connects the client to a device port. Once the Ok is sent, mux framing is over and the stream
// carries the protocol of lockdown or the service.
void WireDevice::connectToPort(const std::shared_ptr<WireConnection>& connection, std::uint32_t tag, plist_t request)
{
    const auto deviceNumber = platform::plistUInt(request, "DeviceID");
    // On a little-endian machine the number 192 (0x00C0) stands for port 49152 (0xC000). A missing
    // number becomes 0.
    const auto portNumber = platform::plistUInt(request, "PortNumber");
    // The port comes in network byte order.
    const auto port = static_cast<std::uint16_t>(ntohs(static_cast<std::uint16_t>(portNumber.value_or(0))));
    std::shared_ptr<SimulatedDevice> device;
    PendingService started;
    {
        std::lock_guard lock(m_mutex);
        // A missing DeviceID compares unequal to any number, so it is refused just like that of an
        // earlier plug-in.
        if (!m_pluggedIn || deviceNumber != m_deviceNumber) {
            answerMux(*connection, tag, muxResult(BadDevice).get());
            return;
        }
        device = m_simulated;
        const auto pending = m_pendingServices.find(port);
        if (pending != m_pendingServices.end()) {
            // Taken out of the table, so a port from StartService is good for one connection; a
            // second Connect finds no name and is refused.
            started = std::move(pending->second);
            m_pendingServices.erase(pending);
        }
    }
    std::shared_ptr<SimulatedAfcConnection> files;
    bool accepted = false;
    // Decided before the reply, so a device that will not connect or an AFC connection that cannot
    // be opened shows up as ConnectionRefused rather than as a stream that breaks off.
    if (port == kLockdownPort)
        accepted = device->connect();
    else if (isFileService(started.name))
        accepted = (files = openFiles(*device, started.service)) != nullptr;
    else
        accepted = !started.name.empty();
    if (!answerMux(*connection, tag, muxResult(accepted ? Ok : ConnectionRefused).get()) || !accepted)
        return;
    {
        // The device may have been unplugged or replaced since the first check. Testing and
        // registering under one lock means that unplug() either finds this connection in the set
        // or is noticed here.
        std::lock_guard lock(m_mutex);
        if (!m_pluggedIn || m_simulated != device)
            return;
        m_deviceConnections.insert(connection);
    }
    // Counts lockdown and service connections alike, but not those refused or overtaken by an
    // unplug.
    ++m_deviceConnectionCount;
    if (port == kLockdownPort)
        serveLockdown(*connection);
    else if (files)
        serveFiles(*connection, *files);
    else
        serveService(*connection, started);
}

// Answers requests one at a time. The TLS switches come back from lockdownAnswer as flags, because
// they may only take effect once the answer has been sent.
void WireDevice::serveLockdown(WireConnection& connection)
{
    std::string sessionHost;
    while (PlistPtr request = connection.receivePlist()) {
        const std::string type = plistString(request.get(), "Request").value_or("");
        bool startTls = false, endTls = false;
        PlistPtr answer = lockdownAnswer(connection, request.get(), type, startTls, endTls, sessionHost);
        // Each answer names its request, errors included.
        setString(answer.get(), "Request", type);
        if (!connection.sendPlist(answer.get()))
            return;
        // The answer to StartSession goes out in plain text, and the handshake follows on the same
        // socket.
        if (startTls) {
            std::string certificate;
            {
                // This is the device certificate the host sent with Pair, or the one start()
                // stored, so the server side of TLS matches the host's pair record. The lock is
                // not held during the handshake.
                std::lock_guard lock(m_mutex);
                certificate = m_trustedHosts[sessionHost];
            }
            const auto context = WireCertificates::shared().serverContext(certificate);
            if (!context || !connection.startTls(context.get()))
                return;
        }
        // The answer to StopSession still went through TLS; plain text begins after it.
        if (endTls)
            connection.endTls();
        if (type == "Goodbye")
            return;
    }
}

// Builds the answer without sending it. startTls and endTls ask the caller to switch afterwards,
// and sessionHost carries the host of the session from here to the certificate lookup.
PlistPtr WireDevice::lockdownAnswer(WireConnection& connection, plist_t request, const std::string& type,
                                    bool& startTls, bool& endTls, std::string& sessionHost)
{
    const auto device = simulated();
    if (type == "QueryType") {
        PlistPtr answer = dict();
        setString(answer.get(), "Type", "com.apple.mobile.lockdown");
        return answer;
    }
    if (type == "GetValue")
        return getValue(request);
    if (type == "Pair")
        return pair(request);
    if (type == "Unpair")
        return unpair(request);
    // Writing a value needs a running session, whereas GetValue answers without one.
    if (type == "SetValue")
        return connection.tlsActive() ? setValue(request) : lockdownError("SessionInactive");
    if (type == "ValidatePair") {
        const std::string hostId = plistString(plist_dict_get_item(request, "PairRecord"), "HostID").value_or("");
        std::lock_guard lock(m_mutex);
        // Both sides must agree: the host has to be trusted here and the simulated device has to
        // accept the pairing.
        if (!m_trustedHosts.count(hostId) || !device->validatePairing())
            return lockdownError("InvalidHostID");
        return dict();
    }
    if (type == "StartSession") {
        const std::string hostId = plistString(request, "HostID").value_or("");
        {
            // The lock covers just the lookup and is released before the device is asked to start
            // the session.
            std::lock_guard lock(m_mutex);
            if (!m_trustedHosts.count(hostId))
                return lockdownError("InvalidHostID");
        }
        // Tested before the device is asked, so a second StartSession leaves the running session
        // as it is.
        if (connection.tlsActive())
            return lockdownError("SessionActive");
        if (!device->startSession())
            return lockdownError("SessionInactive");
        sessionHost = hostId;
        startTls = true;
        PlistPtr answer = dict();
        // Seeded with the connection's address, which differs between connections open at the same
        // time.
        setString(answer.get(), "SessionID", uuid(reinterpret_cast<std::uintptr_t>(&connection)));
        plist_dict_set_item(answer.get(), "EnableSessionSSL", plist_new_bool(1));
        return answer;
    }
    if (type == "StopSession") {
        // Without TLS the request still succeeds, and there is nothing to switch off.
        endTls = connection.tlsActive();
        return dict();
    }
    if (type == "StartService")
        return startService(request, connection.tlsActive());
    if (type == "Goodbye")
        return dict();
    return lockdownError("InvalidRequest");
}

// Read anew on each call, so an edited file shows at once. Null when the file cannot be read
// within the limit or does not parse.
PlistPtr WireDevice::devicePlist() const
{
    std::string bytes;
    if (!platform::readWholeFile(m_folder + "/device.plist", bytes, kMaxMuxMessage))
        return nullptr;
    return platform::parsePlist(bytes);
}

// Returns a copy, so the caller can use it after the lock is gone and while SetValue replaces the
// original. Null if nothing was set under this domain and key.
PlistPtr WireDevice::valueSet(const std::string& domain, const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    const auto set = m_setValues.find({domain, key});
    return set == m_setValues.end() ? nullptr : PlistPtr(plist_copy(set->second.get()));
}

// Looks a value up in the device folder, apart from a few that are made up here. The special cases
// come first, as the general lookup would otherwise answer for them. Null means there is no such
// value.
PlistPtr WireDevice::folderValue(const std::optional<std::string>& domain, const std::optional<std::string>& key)
{
    const auto device = simulated();
    PlistPtr value;
    if (domain == kBackupDomain && key == "WillEncrypt") {
        // The folder keeps the backup's encryption beside the values, for the backup tool.
        const PlistPtr root = devicePlist();
        // A missing file or entry counts as not encrypted, so this key always has a value.
        value.reset(plist_new_bool(platform::plistBool(root.get(), "BackupEncrypted").value_or(false)));
    } else if (domain) {
        // A domain's values are the dictionary of that name among the device's values.
        const PlistPtr values = device->copyValue(*domain);
        if (values && plist_get_node_type(values.get()) == PLIST_DICT) {
            // Without a key the whole domain is returned, with one just its entry. The copy is
            // needed because values is freed on leaving the branch.
            plist_t item = key ? plist_dict_get_item(values.get(), key->c_str()) : values.get();
            value.reset(item ? plist_copy(item) : nullptr);
        }
    } else if (!key) {
        // Neither domain nor key asks for everything, which is the whole Values dictionary of the
        // file.
        const PlistPtr root = devicePlist();
        if (plist_t values = plist_dict_get_item(root.get(), "Values"))
            value.reset(plist_copy(values));
    } else if (*key == "DevicePublicKey") {
        // Comes from the shared certificates rather than the folder, so that it belongs to the
        // same key material as the pair records made here.
        const std::string pem = WireCertificates::shared().devicePublicKeyPem();
        value.reset(plist_new_data(pem.data(), pem.size()));
    } else if (*key == "ProductVersion" && !faults().productVersion.empty()) {
        value.reset(plist_new_string(faults().productVersion.c_str()));
    } else {
        value = device->copyValue(*key);
    }
    return value;
}

// A value stored by SetValue hides the folder's value for the same domain and key. A request
// without a key is answered from the folder alone.
PlistPtr WireDevice::getValue(plist_t request)
{
    const auto domain = plistString(request, "Domain");
    const auto key = plistString(request, "Key");
    PlistPtr value = key ? valueSet(domain.value_or(""), *key) : nullptr;
    if (!value)
        value = folderValue(domain, key);
    if (!value)
        return lockdownError("MissingValue");
    PlistPtr answer = dict();
    if (domain)
        setString(answer.get(), "Domain", *domain);
    if (key)
        setString(answer.get(), "Key", *key);
    plist_dict_set_item(answer.get(), "Value", value.release());
    return answer;
}

// The host becomes trusted only after the record is complete, no refusal is due and the device has
// agreed. Pairing again with the same host ID replaces the certificate.
PlistPtr WireDevice::pair(plist_t request)
{
    plist_t record = plist_dict_get_item(request, "PairRecord");
    const auto hostId = plistString(record, "HostID");
    const auto certificate = platform::plistData(record, "DeviceCertificate");
    if (!hostId || !certificate)
        return lockdownError("InvalidPairRecord");
    {
        // The fault is used up by the first request it refuses, so a retry goes through to the
        // device. The scope ends here because simulated() takes the same mutex.
        std::lock_guard lock(m_mutex);
        if (m_faults.refusePairingOnce) {
            m_faults.refusePairingOnce = false;
            return lockdownError("PasswordProtected");
        }
    }
    if (!simulated()->pair())
        return lockdownError("PasswordProtected");
    std::lock_guard lock(m_mutex);
    m_trustedHosts[*hostId] = *certificate;
    PlistPtr answer = dict();
    const std::string escrow = escrowBag();
    plist_dict_set_item(answer.get(), "EscrowBag", plist_new_data(escrow.data(), escrow.size()));
    return answer;
}

// Withdraws the device's trust; the computer's record has to be removed separately with
// DeletePairRecord. A host that is not trusted, or no longer, gets InvalidHostID.
PlistPtr WireDevice::unpair(plist_t request)
{
    const auto hostId = plistString(plist_dict_get_item(request, "PairRecord"), "HostID");
    std::lock_guard lock(m_mutex);
    if (!hostId || !m_trustedHosts.erase(*hostId))
        return lockdownError("InvalidHostID");
    return dict();
}

PlistPtr WireDevice::setValue(plist_t request)
{
    const auto key = plistString(request, "Key");
    plist_t value = plist_dict_get_item(request, "Value");
    if (!key || !value)
        return lockdownError("MissingValue");
    std::lock_guard lock(m_mutex);
    // Copied because the request is freed after its answer. A missing domain is filed under the
    // empty name, as getValue looks it up. The value lives in memory and is not written to the
    // folder.
    m_setValues[{plistString(request, "Domain").value_or(""), *key}].reset(plist_copy(value));
    return dict();
}

// Starts the service on the device and files it under a port number. The client must then open a
// new mux connection to that port, where connectToPort picks the service up.
PlistPtr WireDevice::startService(plist_t request, bool inSession)
{
    if (!inSession)
        return lockdownError("SessionInactive");
    const std::string name = plistString(request, "Service").value_or("");
    const auto device = simulated();
    const auto faults = device->faults().current();
    // Services the folder's faults refuse outright.
    if ((name == kSpringboardService && faults->failIcons) ||
        (name == kNotificationService && faults->failNotificationProxy))
        return lockdownError("InvalidService");
    auto service = device->startService(name);
    if (!service)
        return lockdownError("InvalidService");
    std::lock_guard lock(m_mutex);
    const std::uint16_t port = m_nextPort;
    // Counts up so that recent ports are not reused at once; 65535 is followed by 49152.
    m_nextPort = m_nextPort == 65535 ? kFirstServicePort : m_nextPort + 1;
    m_pendingServices[port] = {name, std::move(service)};
    PlistPtr answer = dict();
    setString(answer.get(), "Service", name);
    plist_dict_set_item(answer.get(), "Port", plist_new_uint(port));
    return answer;
}

// File services do not come here, as connectToPort has opened them already. A name not listed
// returns at once and ends the connection.
void WireDevice::serveService(WireConnection& connection, const PendingService& started)
{
    if (started.name == kHouseArrestService)
        serveHouseArrest(connection);
    else if (started.name == kNotificationService)
        serveNotifications(connection);
    else if (started.name == kInstallationService)
        serveApplications(connection);
    else if (started.name == kSpringboardService)
        serveIcons(connection);
    else if (started.name == kBackupService)
        serveBackup(connection);
}

void WireDevice::serveBackup(WireConnection& connection)
{
    WireBackupServer::Hooks hooks;
    // Counts down the files allowed before the cable is pulled: with 2, two files pass and the
    // third unplugs the device. The count is then cleared, so a later backup runs undisturbed.
    hooks.mayUploadFile = [this] {
        {
            std::lock_guard lock(m_mutex);
            std::optional<std::size_t>& left = m_faults.cutBackupAfterFiles;
            if (!left)
                return true;
            if (*left > 0) {
                --*left;
                return true;
            }
            left.reset();
        }
        // Called after the lock is released, since unplug() takes it. It also hangs up the
        // connection this backup is running on.
        unplug();
        return false;
    };
    WireBackupServer server(connection, m_folder, m_identifier, std::move(hooks));
    server.run();
    // Only after run() has returned, because restarting cuts this connection as well.
    if (server.restartDue())
        restart();
}

// Unplugs, waits and plugs in again, all on the thread of the backup connection. stop() cuts the
// wait short, and the device then stays unplugged.
void WireDevice::restart()
{
    // Long enough for the computer to see the device gone; a real one takes a minute.
    constexpr std::chrono::milliseconds kAway{200};
    unplug();
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped.wait_for(lock, kAway, [this] { return m_stopping.load(); }))
            return;
    }
    plugIn();
}

// Runs one AFC connection to its end. The hooks let the test's faults act on each request and
// refer to this connection, which outlives them because run() returns first.
void WireDevice::serveFiles(WireConnection& connection, SimulatedAfcConnection& files, std::string onlyBelow)
{
    WireAfcServer::Hooks hooks;
    // A fault without a path applies to every path of its operation. It is not used up and stays
    // until the test changes it.
    hooks.forcedStatus = [this](std::uint64_t operation, const std::string& path) -> std::optional<std::uint64_t> {
        const auto status = faults().afcStatus;
        if (!status || status->operation != operation || (!status->path.empty() && status->path != path))
            return std::nullopt;
        return status->code;
    };
    hooks.mayMove = [this, &connection](std::size_t bytes) {
        // Whether the budget runs out with these bytes (and is then spent).
        const auto exhausts = [bytes](std::optional<std::uint64_t>& budget) {
            // With a budget of 100 and blocks of 40, two blocks pass and leave 20; the third does
            // not fit, clears the budget and is stopped. A block that matches the rest exactly
            // still passes.
            if (!budget)
                return false;
            if (*budget < bytes) {
                budget.reset();
                return true;
            }
            *budget -= bytes;
            return false;
        };
        {
            // The drop is tested first. Bytes that pass it are charged to the stall budget as
            // well, if both are set.
            std::lock_guard lock(m_mutex);
            if (exhausts(m_faults.dropAfterBytes))
                return false;
            if (!exhausts(m_faults.stallAfterBytes))
                return true;
        }
        // Blocks until the connection ends, so the mutex has to be released first.
        stall(connection);
        return false;
    };
    hooks.mayAnswer = [this, &connection] {
        {
            std::lock_guard lock(m_mutex);
            // The exchange clears the fault in the same step, so exactly one request is dropped.
            // stallFileRequests, by contrast, holds until the test resets it.
            if (std::exchange(m_faults.dropNextFileRequest, false))
                return false;
            if (!m_faults.stallFileRequests)
                return true;
        }
        stall(connection);
        return false;
    };
    hooks.onlyBelow = std::move(onlyBelow);
    hooks.received = [this](std::uint64_t operation) {
        std::chrono::microseconds delay;
        {
            std::lock_guard lock(m_mutex);
            // Counted before the delay, so a test can see a request that is still waiting for its
            // answer. The sleep runs without the lock and does not hold up other connections.
            ++m_afcRequests[operation];
            delay = m_faults.answerDelay;
        }
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
    };
    WireAfcServer(connection, files, std::move(hooks)).run();
}

// Keeps the connection open without answering and throws away what arrives, until the peer,
// unplug() or stop() ends the stream. The first counter less the second gives the connections
// stalled at the moment.
void WireDevice::stall(WireConnection& connection)
{
    ++m_stalledConnectionCount;
    char byte = 0;
    while (connection.readExact(&byte, 1)) {
    }
    ++m_hungUpStallCount;
}

std::map<std::string, std::uint64_t> WireDevice::afcRequestCounts() const
{
    std::lock_guard lock(m_mutex);
    std::map<std::string, std::uint64_t> counts;
    // Added rather than assigned, as several operation codes may share one name.
    for (const auto& [operation, count] : m_afcRequests)
        counts[WireAfcServer::operationName(operation)] += count;
    return counts;
}

void WireDevice::clearAfcRequestCounts()
{
    std::lock_guard lock(m_mutex);
    m_afcRequests.clear();
}

// A refused request leaves the connection usable for another try. After a grant it speaks AFC and
// does not return to property lists.
void WireDevice::serveHouseArrest(WireConnection& connection)
{
    const auto device = simulated();
    while (PlistPtr request = connection.receivePlist()) {
        const std::string command = plistString(request.get(), "Command").value_or("");
        const std::string identifier = plistString(request.get(), "Identifier").value_or("");
        std::shared_ptr<Service> service;
        // Any other command leaves the service null and is answered with ApplicationLookupFailed,
        // like an unknown app.
        if (command == "VendContainer" || command == "VendDocuments")
            service = device->startHouseArrestService(identifier);
        const auto files = service ? openFiles(*device, service) : nullptr;
        PlistPtr answer = files ? dict() : lockdownError("ApplicationLookupFailed");
        if (files)
            setString(answer.get(), "Status", "Complete");
        if (!connection.sendPlist(answer.get()))
            return;
        // Granted: the same connection carries the container's file service,
        // of which the documents-only one shows the Documents folder alone.
        if (files)
            return serveFiles(connection, *files, command == "VendDocuments" ? "/Documents" : "");
    }
}

void WireDevice::serveNotifications(WireConnection& connection)
{
    const auto proxy = simulated()->startNotificationProxy();
    if (!proxy)
        return;
    // Relays may be sent while the loop below is replying, so two threads can write to this
    // connection. The callback refers to it directly, which is why the proxy is shut down before
    // this method returns.
    proxy->listen([&connection](const std::string& name) {
        PlistPtr relay = dict();
        setString(relay.get(), "Command", "RelayNotification");
        setString(relay.get(), "Name", name);
        connection.sendPlist(relay.get());
    });
    while (PlistPtr request = connection.receivePlist()) {
        const std::string command = plistString(request.get(), "Command").value_or("");
        const std::string name = plistString(request.get(), "Name").value_or("");
        if (command == "ObserveNotification") {
            proxy->observe(name);
        } else if (command == "PostNotification") {
            // Posted to the device as a whole rather than to this proxy, the same way as a
            // notification from the test.
            postNotification(name);
        } else if (command == "Shutdown") {
            proxy->shutdown();
            PlistPtr death = dict();
            setString(death.get(), "Command", "ProxyDeath");
            connection.sendPlist(death.get());
            break;
        }
    }
    // Reached after a Shutdown command as well as when the client hangs up, so the proxy must
    // accept being shut down twice.
    proxy->shutdown();
}

// Answers each Browse with at most one batch and then Complete. Errors are answered too, and the
// loop goes on to the next request.
void WireDevice::serveApplications(WireConnection& connection)
{
    const auto device = simulated();
    while (PlistPtr request = connection.receivePlist()) {
        if (plistString(request.get(), "Command") != "Browse") {
            connection.sendPlist(lockdownError("UnknownCommand").get());
            continue;
        }
        const PlistPtr apps = device->lookupApplications();
        if (!apps) {
            connection.sendPlist(lockdownError("APIInternalError").get());
            continue;
        }
        plist_t options = plist_dict_get_item(request.get(), "ClientOptions");
        const std::string type = plistString(options, "ApplicationType").value_or("Any");
        plist_t wanted = plist_dict_get_item(options, "ReturnAttributes");
        plist_t list = plist_new_array();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(apps.get(), &it);
        for (;;) {
            char* key = nullptr;
            plist_t app = nullptr;
            plist_dict_next_item(apps.get(), it, &key, &app);
            // The library allocates a key for each entry, which must be freed here; the app node
            // still belongs to apps.
            std::free(key);
            if (!app)
                break;
            // Without an ApplicationType in the options every app is listed.
            if (type == "Any" || plistString(app, "ApplicationType") == type)
                plist_array_append_item(list, selectedAttributes(app, wanted).release());
        }
        // The iterator is allocated by plist_dict_new_iter and is the caller's to free.
        std::free(it);
        const uint32_t count = plist_array_get_size(list);
        PlistPtr batch = dict();
        setString(batch.get(), "Status", "BrowsingApplications");
        // The batch now owns the list, which is freed with it even when the batch is not sent.
        plist_dict_set_item(batch.get(), "CurrentList", list);
        plist_dict_set_item(batch.get(), "CurrentAmount", plist_new_uint(count));
        plist_dict_set_item(batch.get(), "CurrentIndex", plist_new_uint(0));
        plist_dict_set_item(batch.get(), "Total", plist_new_uint(count));
        PlistPtr complete = dict();
        setString(complete.get(), "Status", "Complete");
        // Three matching apps give one batch with amount 3, index 0 and total 3, then Complete.
        // With no match Complete is sent alone.
        if ((count && !connection.sendPlist(batch.get())) || !connection.sendPlist(complete.get()))
            return;
    }
}

void WireDevice::serveIcons(WireConnection& connection)
{
    const auto device = simulated();
    while (PlistPtr request = connection.receivePlist()) {
        // Read for every request, so a test can change the fault while the connection stays open.
        const auto answerKind = faults().iconAnswer;
        if (answerKind == Faults::IconAnswer::HangUp)
            return;
        if (answerKind == Faults::IconAnswer::NotADictionary) {
            const PlistPtr list(plist_new_array());
            connection.sendPlist(list.get());
            continue;
        }
        PlistPtr answer = dict();
        // An icon that is not delivered gives an answer without pngData rather than an error.
        const auto icon = device->iconPNGData(plistString(request.get(), "bundleId").value_or(""));
        if (icon.outcome == IconOutcome::Delivered)
            plist_dict_set_item(answer.get(), "pngData", plist_new_data(icon.png.data(), icon.png.size()));
        if (!connection.sendPlist(answer.get()))
            return;
    }
}

} // namespace testsupport
