/*
 * Keeps one session with one USB device at a time and turns what the device manager reports into
 * connect, error and disconnect events. An arrival runs connectDevice, which pairs, checks the
 * version, reads the values and opens the file connection; a removal runs disconnectDevice, which
 * undoes this. Sequences that change the connection hold m_connectionMutex and nest on one thread,
 * so it has to be recursive. m_fieldsMutex guards the shared fields and is held briefly, not
 * across requests to the device. File operations fetch their connection through currentAfc, which
 * replaces a lost one, and backup calls go on to m_backupDriver.
 */
#include "iOSDevice.h"

#include "platform/mobiledevice/GuardedAfcConnection.h"

#include <cstdlib>
#include <locale.h>
#include <map>

using platform::mobiledevice::DeviceMessage;
using platform::mobiledevice::InterfaceType;

namespace {
// Owned here and handed out as a plain pointer by getInstance, so callers must not delete it or
// use it once the exit handler has reset it.
std::unique_ptr<iOSDevice> g_instance;

// Used both to subscribe in startNotificationProxy and to compare in notificationProxyCallback;
// the two must stay the same text or a cancel request is missed.
const char* const kSyncCancelRequest = "com.apple.itunes-client.syncCancelRequest";

// Maps a model identifier to the name shown. readModelName falls back to the identifier itself
// when it finds no entry, so a model missing here still gets a name.
const std::map<std::string, std::string>& modelNames()
{
    static const std::map<std::string, std::string> names = {
        {"iPod1,1", "iPod touch"},    {"iPod2,1", "iPod touch 2"}, {"iPod3,1", "iPod touch 3"},
        {"iPod4,1", "iPod touch 4"},  {"iPhone1,1", "iPhone"},     {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},  {"iPhone3,1", "iPhone 4"},   {"iPhone3,2", "iPhone 4"},
        {"iPhone3,3", "iPhone 4"},    {"iPhone4,1", "iPhone 4S"},  {"iPhone4,2", "iPhone 4S"},
        {"iPad1,1", "iPad"},          {"iPad1,2", "iPad"},         {"iPad2,1", "iPad 2"},
        {"iPad2,2", "iPad 2"},        {"iPad2,3", "iPad 2"},       {"iPad3,1", "iPad 3"},
        {"iPad3,2", "iPad 3"},        {"iPad3,3", "iPad 3"},       {"AppleTV2,1", "Apple TV 2"},
        {"AppleTV3,1", "Apple TV 3"},
    };
    return names;
}
} // namespace

// The first call builds the session and its arguments stay in force; later calls ignore theirs and
// return the same pointer. Calls made from several threads at once wait until the first has
// finished.
iOSDevice* iOSDevice::getInstance(std::shared_ptr<DeviceManager> manager, const std::string& cacheFolder,
                                  const std::string& temporaryFolder, iOSDeviceCallback callback,
                                  const std::string& locale)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        g_instance = std::make_unique<iOSDevice>(std::move(manager), cacheFolder, temporaryFolder, std::move(callback),
                                                 locale);
        // Subscribes once the object is fully built and stored, because a device already plugged
        // in may be reported as soon as the subscription stands. A failed subscription is reported
        // through the callback and the instance is still returned.
        g_instance->registerForCallbacks();
        // Ends the session through its destructor at normal exit, before the destructors of static
        // objects that were complete when this handler was registered.
        std::atexit([] { g_instance.reset(); });
    });
    return g_instance.get();
}

// Contacts no device and subscribes to nothing: registerForCallbacks has to follow before events
// arrive.
iOSDevice::iOSDevice(std::shared_ptr<DeviceManager> manager, std::string cacheFolder, std::string temporaryFolder,
                     iOSDeviceCallback callback, std::string locale)
    : m_manager(std::move(manager)), m_cacheFolder(std::move(cacheFolder)),
      m_temporaryFolder(std::move(temporaryFolder)), m_callback(std::move(callback)), m_locale(std::move(locale)),
      m_backupDriver(std::make_unique<BackupToolDriver>(*this))
{
    // Numbers and sizes are formatted in the C locale explicitly (see formatSize) and
    // dates in getTimeLocaleName(), so nothing here changes the process-wide locale.
}

// Finds the first locale name the system can load for dates. With "de_DE" it tries "de_DE.UTF-8",
// then "de_DE", then "C.UTF-8", and ends at "C", which exists everywhere; "de_DE.ISO-8859-1"
// already names a codeset and is tried as it stands.
std::string iOSDevice::getTimeLocaleName() const
{
    // A bare identifier is tried with the UTF-8 codeset first, as installed locales are named.
    std::vector<std::string> candidates;
    if (!m_locale.empty() && m_locale.find('.') == std::string::npos)
        candidates.push_back(m_locale + ".UTF-8");
    candidates.insert(candidates.end(), {m_locale, "C.UTF-8"});
    for (const std::string& name : candidates) {
        // Loaded just to see whether the name works, then freed: the caller gets the name, not the
        // locale. An empty m_locale stands for the locale of the environment here, and the empty
        // name is then what is returned.
        if (const locale_t loaded = ::newlocale(LC_TIME_MASK, name.c_str(), nullptr)) {
            ::freelocale(loaded);
            return name;
        }
    }
    return "C";
}

iOSDevice::~iOSDevice()
{
    // Unsubscribes before anything is taken apart, so that the manager's callback, which captures
    // this object, is let go first.
    if (m_manager)
        m_manager->unsubscribe();
    std::unique_ptr<platform::mobiledevice::NotificationProxy> proxy;
    {
        std::lock_guard lock(m_fieldsMutex);
        proxy = std::move(m_notificationProxy);
    }
    // Outside the lock: shutting down waits for a notification in progress,
    // whose cancel request takes that lock.
    if (proxy)
        proxy->shutdown();
}

// ---- events --------------------------------------------------------------

void iOSDevice::raise(iOSDeviceEvent event, const std::string& text)
{
    if (m_callback)
        m_callback(event, text);
}

// Records the error without raising an event and answers false, so that a caller can return it
// directly. It suits steps whose caller decides whether the user hears of the failure;
// failConnecting is the one that also tells the user.
bool iOSDevice::fail(int code, const std::string& text)
{
    setLatestErrorCode(code);
    setLatestErrorMessage(text);
    return false;
}

bool iOSDevice::failConnecting(int code, const std::string& text)
{
    fail(code, text);
    raise(iOSDeviceEventError, text);
    return false;
}

bool iOSDevice::registerForCallbacks()
{
    // A session without a manager ends in the same error as a refused subscription.
    const bool subscribed = m_manager &&
                            m_manager->subscribe([this](const std::shared_ptr<Device>& device, DeviceMessage message) {
                                deviceNotificationCallback(device, message);
                            });
    if (!subscribed)
        return failConnecting(iOSDeviceErrorNotificationRegistration,
                              "Error registering for callbacks from device. Please restart both your device and "
                              "your computer to fix this problem.");
    return true;
}

// Sorts out what the manager reports before any work is done. The two service messages are handled
// ahead of the checks on the device, so they are reported even without a device and while device
// events are ignored.
void iOSDevice::deviceNotificationCallback(const std::shared_ptr<Device>& device, DeviceMessage message)
{
    // Said once, rather than waiting in silence for devices that cannot arrive.
    if (message == DeviceMessage::ServiceNotInstalled) {
        failConnecting(iOSDeviceErrorConnection,
                       "Quenbar cannot see devices on USB: usbmuxd, the service that finds them, is not installed. "
                       "Install the package usbmuxd (scripts/setup.sh installs it), then connect the device again.");
        return;
    }
    if (message == DeviceMessage::ServiceNotAnswering) {
        failConnecting(iOSDeviceErrorConnection,
                       "A device is connected on USB, but usbmuxd, the service that finds devices, does not answer, so "
                       "Quenbar cannot see it. Start usbmuxd (for example: sudo systemctl start usbmuxd), then "
                       "connect the device again.");
        return;
    }
    // Devices reached over the network are left out: this session works over USB.
    if (!device || m_ignoreDeviceEvents || device->interfaceType() == InterfaceType::Network)
        return;
    // Connecting takes many exchanges with the device, so with a queue set it runs there and the
    // notifying thread returns at once; without one it runs right here. The queued work keeps its
    // own reference to the device, which therefore outlives this call.
    if (platform::SerialWorkQueue* queue = m_deviceEvents)
        queue->enqueue([this, device, message] { handleDeviceEvent(device, message); });
    else
        handleDeviceEvent(device, message);
}

void iOSDevice::handleDeviceEvent(const std::shared_ptr<Device>& device, DeviceMessage message)
{
    if (message == DeviceMessage::Arrived) {
        // A device counts as connected once connectDevice(true) has finished. One that failed to
        // connect stays in m_device but does not block the next arrival, which simply takes its
        // place.
        if (isConnected())
            return; // one device at a time
        {
            std::lock_guard lock(m_fieldsMutex);
            m_device = device;
        }
        connectDevice(true);
    } else if (message == DeviceMessage::Removed) {
        {
            // Matched by identifier and not by pointer, so the unplugging of some other device
            // leaves this session alone.
            std::lock_guard lock(m_fieldsMutex);
            if (m_deviceIdentifier.empty() || device->identifier() != m_deviceIdentifier)
                return;
            // The object that came with the removal becomes the current one, and disconnectDevice
            // then takes it out of the field and disconnects it.
            m_device = device;
        }
        disconnectDevice(true);
    }
}

void iOSDevice::notificationProxyCallback(const std::string& name)
{
    if (name == kSyncCancelRequest)
        stopCopying();
}

// ---- connection ----------------------------------------------------------

bool iOSDevice::isConnected() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_device && m_connected;
}

std::shared_ptr<iOSDevice::Device> iOSDevice::currentDevice() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_device;
}

// Gives file operations their connection, trying to replace it first when it is lost. The field is
// read again at the end because reopening may have changed it; the result can still be the lost
// connection, or null when none is open.
std::shared_ptr<iOSDevice::AfcConnection> iOSDevice::currentAfc()
{
    std::shared_ptr<AfcConnection> afc;
    {
        std::lock_guard lock(m_fieldsMutex);
        afc = m_afc;
    }
    // Done after m_fieldsMutex is released, since reopenLostAfc takes that mutex itself and
    // exchanges requests with the device.
    if (afc && afc->isLost()) {
        reopenLostAfc(afc);
    } else if (!afc) {
        // A reopening under way lets the lost connection go before it opens
        // the new one: what it leaves is the current connection, not none.
        std::lock_guard reopening(m_reopenMutex);
    }
    std::lock_guard lock(m_fieldsMutex);
    return m_afc;
}

// Brings the current device from plugged in to usable, stopping at the first step that fails, with
// an error event. With `full` false it renews the pairing, the values and the proxy but opens no
// files and raises no Connected event, which is what reconnecting in the middle of an operation
// needs.
bool iOSDevice::connectDevice(bool full)
{
    std::lock_guard sequence(m_connectionMutex);
    const std::shared_ptr<Device> device = currentDevice();
    if (!device)
        return false;

    // Starts from a closed connection, so that a repeated call does not build on what an earlier
    // attempt left.
    device->disconnect();
    if (!device->connect())
        return failConnecting(iOSDeviceErrorConnection, "Connection failed : Can't connect to device.");
    // Pairing is tried once and then checked again; the second check decides, not the result of
    // pair(). The validation below follows the same pattern.
    if (!device->isPaired()) {
        device->pair();
        if (!device->isPaired())
            return failConnecting(iOSDeviceErrorPasscodeLocked,
                                  "Connection failed : Your device is locked with a Passcode. Please unlock it, "
                                  "disconnect it and reconnect it.");
    }
    if (!device->validatePairing()) {
        device->pair();
        if (!device->validatePairing())
            return failConnecting(iOSDeviceErrorPairing,
                                  "Connection failed : Pairing is not valid. Make sure your run iTunes with your "
                                  "device connected at least once.");
    }
    if (!device->startSession())
        return failConnecting(iOSDeviceErrorConnection, "Connection failed : Error starting session.");
    // The session was started to prove that it can be. It ends at once, and the later steps start
    // their own, so none is left open between them.
    device->stopSession();

    readProductVersion();
    // A version that could not be read counts as 0 and passes; "6.1.3" gives 6 and passes, "7.0"
    // gives 7 and is refused.
    if (m_iosMajorVersion > 6)
        return failConnecting(iOSDeviceErrorUnsupportedVersion,
                              "Connection failed : iPhone OS / iOS (" + getProductVersion() + ") not supported.");
    {
        // Stored after the checks above, so a device refused by them does not leave its identifier
        // here for handleDeviceEvent to match.
        std::lock_guard lock(m_fieldsMutex);
        m_deviceIdentifier = device->identifier();
    }
    readDeviceValues(device);
    startNotificationProxy(device);

    // connectAFC records its error silently, so the failure is raised as an event here with the
    // code and text it left. The model name is read before the Connected event, so that a listener
    // can show it at once.
    if (full) {
        // A device whose files cannot be reached would never appear: say why.
        if (!connectAFC())
            return failConnecting(getLatestErrorCode(), getLatestErrorMessage());
        readModelName();
        // The exchange lets just the change from unconnected to connected raise the event and
        // count: a second full run on a connected device does neither.
        if (!m_connected.exchange(true)) {
            ++m_connections;
            raise(iOSDeviceEventConnected, "Connected");
        }
    }
    return true;
}

void iOSDevice::readProductVersion()
{
    std::string version;
    const bool known = copyDeviceValue("ProductVersion", version);
    {
        std::lock_guard lock(m_fieldsMutex);
        m_values.productVersion = known ? version : std::string();
    }
    // The major version is the number at the start of the text: "6.1.3" is 6, "10.0" is 10.
    m_iosMajorVersion = known ? std::atoi(version.substr(0, 2).c_str()) : 0;
}

// Reads the values in one session into a local copy and publishes them together, so getters do not
// wait on the device. copyDeviceValue asks the current device while `device` provides the session,
// so the two must be the same. A value the device does not give becomes empty and replaces what an
// earlier device left.
void iOSDevice::readDeviceValues(const std::shared_ptr<Device>& device)
{
    const bool session = device->startSession();
    DeviceValues values;
    const std::pair<const char*, std::string DeviceValues::*> keys[] = {
        {"DeviceName", &DeviceValues::deviceName},     {"DeviceClass", &DeviceValues::deviceClass},
        {"ModelNumber", &DeviceValues::modelNumber},   {"PhoneNumber", &DeviceValues::phoneNumber},
        {"ProductType", &DeviceValues::productType},   {"BuildVersion", &DeviceValues::buildVersion},
        {"WiFiAddress", &DeviceValues::wifiAddress},   {"UniqueDeviceID", &DeviceValues::uniqueDeviceID},
        {"SerialNumber", &DeviceValues::serialNumber},
    };
    for (const auto& [key, field] : keys)
        copyDeviceValue(key, values.*field);
    if (session)
        device->stopSession();
    std::lock_guard lock(m_fieldsMutex);
    for (const auto& [key, field] : keys)
        m_values.*field = values.*field;
}

// Starts listening for the player's cancel request. One proxy serves until disconnectDevice takes
// it, so the repeated connectDevice calls of a reconnection find it in place and return.
void iOSDevice::startNotificationProxy(const std::shared_ptr<Device>& device)
{
    {
        std::lock_guard lock(m_fieldsMutex);
        if (m_notificationProxy)
            return;
    }
    const bool session = device->startSession();
    std::unique_ptr<platform::mobiledevice::NotificationProxy> proxy = device->startNotificationProxy();
    if (session)
        device->stopSession();
    if (!proxy)
        return; // copying works without it; only the player's cancel request is missed
    // The name is registered before listening starts, so that the listener has something to hear
    // from its first moment.
    proxy->observe(kSyncCancelRequest);
    proxy->listen([this](const std::string& name) { notificationProxyCallback(name); });
    std::lock_guard lock(m_fieldsMutex);
    m_notificationProxy = std::move(proxy);
}

// Starts a session, reconnecting once when the first try fails. The result of connectDevice is not
// looked at because the second startSession settles it. True means that a session is open and the
// caller must stop it. Passing false to connectDevice also keeps this from calling itself through
// connectAFC.
bool iOSDevice::startSessionOrReconnect(const std::shared_ptr<Device>& device)
{
    if (device->startSession())
        return true;
    connectDevice(false);
    return device->startSession();
}

// Opens the file connection on the root file system or the media partition, as
// m_wantsMediaPartition and the device allow.
bool iOSDevice::connectAFC()
{
    std::lock_guard sequence(m_connectionMutex);
    // An open app connection counts as open too, so a caller that wants a partition has to call
    // closeAfc first, as reconnectAFC does.
    if (m_afcOpen)
        return true;
    m_jailbroken = false;
    std::string place;
    // `place` is passed by reference while still empty: openAfcOver runs the function below, which
    // fills it, before it reads it. Passing a copy would store an empty place.
    const bool opened = openAfcOver(
        [this, &place](Device& device) {
            // The root file system where the device lets us; the media partition otherwise or when asked.
            std::shared_ptr<platform::mobiledevice::Service> service = device.startService("com.apple.afc2");
            // The root service is tried even when the media partition is wanted, since its answer
            // is how m_jailbroken is learned. The service is then swapped for the media one.
            m_jailbroken = service != nullptr;
            if (!m_jailbroken || m_wantsMediaPartition)
                service = device.startService("com.apple.afc");
            place = m_jailbroken && !m_wantsMediaPartition ? "root" : "media";
            return service;
        },
        "Connection failed: Error connecting to AFC service. Try to disconnect and reconnect your device or restart "
        "both your computer and your device.",
        place);
    if (!opened)
        return false;
    // The flags are set once the connection stands. Exactly one of them is true here; both false,
    // together with an open connection, means an app's container.
    const bool onRoot = m_jailbroken && !m_wantsMediaPartition;
    m_onRootPartition = onRoot;
    m_onMediaPartition = !onRoot;
    m_afcOpen = true;
    return true;
}

// Starts a service through `startService`, opens files over it and makes that the current
// connection. The caller holds m_connectionMutex and sets the partition flags itself. A failure
// sets the error and raises no event of its own, though the reconnection inside may raise one.
bool iOSDevice::openAfcOver(
    const std::function<std::shared_ptr<platform::mobiledevice::Service>(Device&)>& startService,
    const char* serviceFailure, const std::string& place)
{
    {
        std::lock_guard lock(m_fieldsMutex);
        m_serviceConnection.reset();
    }
    const std::shared_ptr<Device> device = currentDevice();
    if (!device)
        return fail(iOSDeviceErrorConnection, serviceFailure);
    // The service is asked for even when no session could be started; its own answer then decides.
    // The session is ended before that answer is checked, so the failing path leaves none open
    // either.
    const bool session = startSessionOrReconnect(device);
    std::shared_ptr<platform::mobiledevice::Service> service = startService(*device);
    if (session)
        device->stopSession();
    if (!service)
        return fail(iOSDeviceErrorConnection, serviceFailure);
    std::shared_ptr<AfcConnection> opened = device->openAfc(service);
    if (!opened)
        return fail(iOSDeviceErrorConnection,
                    "Connection failed: Error opening connection to AFC service. Try to disconnect and reconnect "
                    "your device or restart both your computer and your device.");
    // No request waits on a device that stopped answering while plugged in
    // for longer than the bound: it fails, and the connection is let go.
    auto afc = std::make_shared<platform::mobiledevice::GuardedAfcConnection>(
        std::move(opened), std::chrono::milliseconds(m_answerBoundMs.load()));
    // The service, the connection and its place change under one lock, so a reader holding the
    // lock never sees the new connection with the old place.
    std::lock_guard lock(m_fieldsMutex);
    m_serviceConnection = std::move(service);
    m_afc = std::move(afc);
    m_afcPlace = place;
    return true;
}

// Keeps the bound for connections opened later and applies it to the current one, if there is one.
void iOSDevice::setAnswerBound(std::chrono::milliseconds bound)
{
    m_answerBoundMs = bound.count();
    std::lock_guard lock(m_fieldsMutex);
    if (m_afc)
        m_afc->setAnswerBound(bound);
}

void iOSDevice::closeAfc()
{
    setAFCOpen(false);
}

// Opening merely sets the flag, while closing also lets the connection go. The flag matters to
// connectAFC, which does nothing while it is set.
void iOSDevice::setAFCOpen(bool open)
{
    m_afcOpen = open;
    if (!open) {
        // Holders keep their own reference; the connection closes when the last lets go.
        std::lock_guard lock(m_fieldsMutex);
        m_afc.reset();
    }
}

// The device dropped the file connection, or stopped answering on it, but is
// still there: the operation that met the drop has failed already, and the
// next one gets a new connection to the same place (media partition, root file
// system or the app's container); holders of the lost one keep their own
// reference. Operations that meet the loss together make one attempt: the
// others wait for it and take what it leaves. While the device does not
// answer, the lost connection stays the current one: each later operation
// fails on it at once, after one more attempt, so the device serves again as
// soon as it answers. Never waits for another sequence: while one runs (a
// partition switch, an unplug), that one settles the connection. A device that
// no longer answers is left to its removal, which must not be reported as a
// connection error first.
void iOSDevice::reopenLostAfc(const std::shared_ptr<AfcConnection>& lost)
{
    // Read before waiting for the mutex: a different count afterwards means that another thread
    // made the attempt meanwhile. If two threads both read 4, the first raises it to 5, and the
    // second finds 5 and returns without troubling the device again.
    const unsigned attempts = m_reopenAttempts;
    std::lock_guard reopening(m_reopenMutex);
    if (m_reopenAttempts != attempts)
        return;
    // Tried and not waited for, because the holder of m_connectionMutex may be a long sequence
    // that replaces the connection anyway.
    std::unique_lock sequence(m_connectionMutex, std::try_to_lock);
    if (!sequence.owns_lock())
        return;
    std::string app;
    {
        std::lock_guard lock(m_fieldsMutex);
        // A sequence that ended in the meantime may have opened another connection or closed this
        // one; its result stands.
        if (m_afc != lost)
            return;
        app = m_appBundleIdentifier;
    }
    // Counted before the device is asked, so that an attempt that gets no answer also spares the
    // threads waiting behind it.
    ++m_reopenAttempts;
    // Taken before anything is closed: with neither partition flag set, the lost connection was to
    // an app.
    const bool inApp = !m_onMediaPartition && !m_onRootPartition;
    const std::shared_ptr<Device> device = currentDevice();
    if (!isConnected() || !device || !device->startSession())
        return;
    // The session was a probe to see whether the device answers. If it does not, the return above
    // leaves the lost connection in place.
    device->stopSession();
    // Needed before connecting again, since connectAFC returns at once while m_afcOpen is set.
    closeAfc();
    // Queries set no error: what the caller reads back stays as it was.
    const int code = getLatestErrorCode();
    // Put back after the attempt whether it succeeded or not, because opening a connection
    // overwrites both on failure.
    const std::string text = getLatestErrorMessage();
    if (inApp)
        connectToApp(app);
    else
        connectAFC();
    setLatestErrorCode(code);
    setLatestErrorMessage(text);
}

// Closes the files, renews the device connection and opens the files again. The result of
// connectDevice is not used: connectAFC tells whether files can be reached.
bool iOSDevice::reconnectAFC()
{
    std::lock_guard sequence(m_connectionMutex);
    closeAfc();
    connectDevice(false);
    return connectAFC();
}

bool iOSDevice::connectToMediaPartition()
{
    return connectToPartition(true);
}

bool iOSDevice::connectToRootPartition()
{
    return connectToPartition(false);
}

// Switches between the partitions, reconnecting unless the wanted one is already open. True says
// that files are open, not on which partition: without the root service, connectAFC falls back to
// the media partition.
bool iOSDevice::connectToPartition(bool media)
{
    std::lock_guard sequence(m_connectionMutex);
    if (m_afcOpen && (media ? m_onMediaPartition : m_onRootPartition))
        return true;
    // Set before reconnecting because connectAFC reads it to choose the service. It stays set, so
    // later reopenings go to the same partition.
    m_wantsMediaPartition = media;
    return reconnectAFC();
}

// Opens an app's container, closing the current connection first even if it is to the same app.
// m_wantsMediaPartition is left as it was, so a later reconnectAFC returns to the partition used
// before.
bool iOSDevice::connectToApp(const std::string& bundleIdentifier)
{
    std::lock_guard sequence(m_connectionMutex);
    closeAfc();
    const bool opened = openAfcOver(
        [&bundleIdentifier](Device& device) { return device.startHouseArrestService(bundleIdentifier); },
        "Connection failed: Error starting Application service.\nPlease disconnect and reconnect your device or "
        "restart Quenbar to connect again to your apps.",
        "app " + bundleIdentifier);
    if (!opened)
        return false;
    {
        std::lock_guard lock(m_fieldsMutex);
        // Stored after success: reopenLostAfc and openAfcBeside use it to reach the same app
        // again.
        m_appBundleIdentifier = bundleIdentifier;
    }
    m_onMediaPartition = false;
    m_onRootPartition = false;
    m_afcOpen = true;
    return true;
}

// Takes the session apart. With `notify` false it closes everything but leaves m_connected and the
// version as they are and raises no event.
void iOSDevice::disconnectDevice(bool notify)
{
    {
        std::lock_guard sequence(m_connectionMutex);
        std::shared_ptr<Device> device;
        std::unique_ptr<platform::mobiledevice::NotificationProxy> proxy;
        {
            // Moved out under the lock and shut down outside it, since the proxy's shutdown waits
            // for a callback that may need this mutex.
            std::lock_guard lock(m_fieldsMutex);
            device = std::move(m_device);
            proxy = std::move(m_notificationProxy);
            m_serviceConnection.reset();
        }
        closeAfc();
        if (proxy)
            proxy->shutdown();
        if (device)
            device->disconnect();
        m_jailbroken = false;
        // A finished backup belongs to the device that is leaving and must not count for the next
        // one.
        m_backupDriver->clearBackupDone();
        m_onMediaPartition = false;
        m_onRootPartition = false;
        if (!notify)
            return;
        m_connected = false;
        m_iosMajorVersion = 0;
        std::lock_guard lock(m_fieldsMutex);
        // The name, class and model are not cleared, so a listener to the Disconnected event can
        // still name the device.
        m_values.productVersion.clear();
        m_values.buildVersion.clear();
        m_values.serialNumber.clear();
    }
    // Raised after both mutexes are released, so a listener may query the session or have another
    // thread connect without waiting on this one.
    raise(iOSDeviceEventDisconnected, "Disconnected");
}

// ---- device values -------------------------------------------------------

bool iOSDevice::copyDeviceValue(const std::string& key, std::string& value)
{
    // Emptied first, so that after a failure the caller holds an empty text and not an older
    // value. A value of another type than string counts as missing.
    value.clear();
    const std::shared_ptr<Device> device = currentDevice();
    if (!device)
        return false;
    const platform::PlistPtr node = device->copyValue(key);
    if (!node || plist_get_node_type(node.get()) != PLIST_STRING)
        return false;
    value = platform::plistStringValue(node.get());
    return true;
}

bool iOSDevice::copyDeviceNumberValue(const std::string& key, std::int32_t& value)
{
    value = 0;
    const std::shared_ptr<Device> device = currentDevice();
    const platform::PlistPtr node = device ? device->copyValue(key) : nullptr;
    if (!node || plist_get_node_type(node.get()) != PLIST_UINT)
        return false;
    uint64_t number = 0;
    plist_get_uint_val(node.get(), &number);
    value = static_cast<std::int32_t>(number);
    return true;
}

// Asks the file connection, not the device values, for the model, so it has to run after
// connectAFC. "iPhone3,1" becomes "iPhone 4", while an identifier without an entry, such as
// "iPad3,4", is shown as it is. If the request fails, both identifier and name become empty.
void iOSDevice::readModelName()
{
    const std::shared_ptr<AfcConnection> afc = currentAfc();
    std::string identifier, name;
    platform::mobiledevice::AfcInfo info;
    if (afc && afc->deviceInfo(info)) {
        const auto model = info.find("Model");
        if (model == info.end()) {
            name = "Unknown Device";
        } else {
            identifier = model->second;
            const auto known = modelNames().find(identifier);
            name = known == modelNames().end() ? identifier : known->second;
        }
    }
    std::lock_guard lock(m_fieldsMutex);
    m_values.modelIdentifier = identifier;
    m_values.modelName = name;
}

// Each getter returns a copy made under the lock: a reference would be read after the lock is
// gone, while another thread may be writing the value.
#define QB_VALUE_GETTER(getter, field)                                                                                 \
    std::string iOSDevice::getter() const                                                                              \
    {                                                                                                                  \
        std::lock_guard lock(m_fieldsMutex);                                                                           \
        return m_values.field;                                                                                         \
    }
QB_VALUE_GETTER(getDeviceName, deviceName)
QB_VALUE_GETTER(getDeviceClass, deviceClass)
QB_VALUE_GETTER(getSerialNumber, serialNumber)
QB_VALUE_GETTER(getProductVersion, productVersion)
QB_VALUE_GETTER(getModelName, modelName)
QB_VALUE_GETTER(getModelIdentifier, modelIdentifier)
QB_VALUE_GETTER(getModelNumber, modelNumber)
QB_VALUE_GETTER(getPhoneNumber, phoneNumber)
QB_VALUE_GETTER(getProductType, productType)
QB_VALUE_GETTER(getWiFiAddress, wifiAddress)
QB_VALUE_GETTER(getUniqueDeviceID, uniqueDeviceID)
QB_VALUE_GETTER(getBuildVersion, buildVersion)
#undef QB_VALUE_GETTER

std::string iOSDevice::getDeviceIdentifier() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_deviceIdentifier;
}

// Answers -1 where the version is unknown, which is kept as 0. The field is read once, so the test
// and the answer use the same value even if a removal resets it in between.
int iOSDevice::getIOSMajorVersion() const
{
    const int major = m_iosMajorVersion;
    return major == 0 ? -1 : major;
}

bool iOSDevice::isIPhone() const
{
    return getDeviceClass() == "iPhone";
}

bool iOSDevice::hasPhoneData() const
{
    // With an unknown version (0) the device class alone decides.
    return m_iosMajorVersion >= 5 || isIPhone();
}

bool iOSDevice::isNotIPad() const
{
    // Also true while the class is unknown, because an empty text differs from "iPad" too.
    return getDeviceClass() != "iPad";
}

// ---- errors, status and progress -----------------------------------------

void iOSDevice::setLatestErrorMessage(const std::string& message)
{
    std::lock_guard lock(m_fieldsMutex);
    m_latestErrorMessage = message;
}

std::string iOSDevice::getLatestErrorMessage() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_latestErrorMessage;
}

void iOSDevice::setStatusText(const std::string& text)
{
    std::lock_guard lock(m_fieldsMutex);
    m_statusText = text;
}

// While a prefix is set, the composed text is also stored as the status text, so the last progress
// stays readable after the prefix is cleared.
std::string iOSDevice::getProgressText()
{
    std::lock_guard lock(m_fieldsMutex);
    if (!m_progressPrefix.empty()) {
        m_statusText = m_progressPrefix + m_progressSuffix;
        return m_statusText;
    }
    return m_statusText;
}

void iOSDevice::sendProgress(int percent)
{
    // Stored before the event, so a listener that reads the percentage back finds the one
    // announced.
    m_progressPercent = percent;
    raise(iOSDeviceEventProgress, std::to_string(percent));
}

void iOSDevice::beginOperation(bool)
{
    // A hook around long operations; the session needs nothing here.
}

void iOSDevice::endOperation(bool) {}

// ---- backups ---------------------------------------------------------------

std::string iOSDevice::deviceIdentifier() const
{
    // Empty once the device is gone, unlike getDeviceIdentifier, which keeps giving the last one
    // because disconnectDevice does not clear it.
    return isConnected() ? getDeviceIdentifier() : std::string();
}

// Opens a media partition connection of the caller's own, whatever m_afc is connected to, and
// leaves m_afc alone. It is not wrapped in a GuardedAfcConnection, so setAnswerBound does not
// reach it. Null when the service or the connection cannot be opened.
std::shared_ptr<iOSDevice::AfcConnection> iOSDevice::openMediaConnection()
{
    const std::shared_ptr<Device> device = currentDevice();
    if (!device)
        return nullptr;
    const bool session = startSessionOrReconnect(device);
    const std::shared_ptr<platform::mobiledevice::Service> service = device->startService("com.apple.afc");
    if (session)
        device->stopSession();
    return service ? device->openAfc(service) : nullptr;
}

// Opens up to `count` more connections to the place `current` is connected to. The caller must
// cope with fewer, or none: nothing is returned while another sequence runs, when `current` is no
// longer the session's connection, or when the device is gone.
std::vector<std::shared_ptr<iOSDevice::AfcConnection>>
iOSDevice::openAfcBeside(const std::shared_ptr<AfcConnection>& current, std::size_t count)
{
    std::unique_lock sequence(m_connectionMutex, std::try_to_lock);
    if (!sequence.owns_lock())
        return {};
    std::shared_ptr<Device> device;
    std::string app;
    {
        std::lock_guard lock(m_fieldsMutex);
        // Checked while m_connectionMutex is held, so the partition flags and the app read here
        // still describe `current`.
        if (!current || m_afc != current)
            return {};
        device = m_device;
        app = m_appBundleIdentifier;
    }
    if (!device || !isConnected())
        return {};
    const bool media = m_onMediaPartition;
    const bool root = m_onRootPartition;
    const bool session = device->startSession();
    std::vector<std::shared_ptr<platform::mobiledevice::Service>> services;
    // The services are started in one session, and the first refusal ends the loop. With `count` 4
    // and the third refused, two services remain and at most two connections come back.
    for (std::size_t i = 0; i < count; ++i) {
        auto service = media  ? device->startService("com.apple.afc")
                       : root ? device->startService("com.apple.afc2")
                              : device->startHouseArrestService(app);
        if (!service)
            break;
        services.push_back(std::move(service));
    }
    if (session)
        device->stopSession();
    std::vector<std::shared_ptr<AfcConnection>> connections;
    // Opening needs no session, so it follows once that is stopped. A service that does not open
    // is skipped and the others are still used.
    for (const auto& service : services)
        if (auto afc = device->openAfc(service))
            connections.push_back(std::move(afc));
    return connections;
}

// Replaces the driver, and with it what the old one recorded, such as a finished backup. It must
// not be called while a backup call is running, as that call's driver would be destroyed under it.
void iOSDevice::setBackupToolSettings(const BackupToolDriver::Settings& settings)
{
    m_backupDriver = std::make_unique<BackupToolDriver>(*this, settings);
}

bool iOSDevice::backupDevice(const std::string& backupFolder)
{
    return m_backupDriver->backupDevice(backupFolder);
}

bool iOSDevice::restoreFromBackup(const std::string& backupFolder, const std::string& source,
                                  const std::optional<std::string>& password)
{
    return m_backupDriver->restoreFromBackup(backupFolder, source, password);
}

bool iOSDevice::removeTrackingData(const std::string& backupFolder, const std::optional<std::string>& password)
{
    return m_backupDriver->removeTrackingData(backupFolder, password);
}

bool iOSDevice::extractFromBackup(const std::string& domain, const std::string& relativePath,
                                  const std::string& destinationFolder, const std::optional<std::string>& password,
                                  const std::string& backupFolder, const std::string& deviceIdentifier)
{
    return m_backupDriver->extractFromBackup(domain, relativePath, destinationFolder, password, backupFolder,
                                             deviceIdentifier);
}

bool iOSDevice::isBackupEncrypted(const std::string& backupFolder, const std::string& deviceIdentifier)
{
    return m_backupDriver->isBackupEncrypted(backupFolder, deviceIdentifier);
}

bool iOSDevice::backupExists(const std::string& backupFolder, const std::string& deviceIdentifier)
{
    return m_backupDriver->backupExists(backupFolder, deviceIdentifier);
}

std::int64_t iOSDevice::getBackupDate(const std::string& backupFolder, const std::string& deviceIdentifier)
{
    return m_backupDriver->getBackupDate(backupFolder, deviceIdentifier);
}

// Cleared by disconnectDevice, so a backup finished before the device was unplugged no longer
// counts.
bool iOSDevice::isBackupDone() const
{
    return m_backupDriver->isBackupDone();
}

bool iOSDevice::backupFoundDiskFull() const
{
    return m_backupDriver->backupFoundDiskFull();
}
