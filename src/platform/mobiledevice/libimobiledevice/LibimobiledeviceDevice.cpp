#include "LibimobiledeviceDevice.h"

#include "ApplicationList.h"
#include "LibimobiledeviceCodes.h"
#include "LibimobiledeviceHouseArrestService.h"
#include "LibimobiledeviceLockdownService.h"
#include "LibimobiledeviceNotificationProxy.h"

#include <usbmuxd.h>

#include <cstdlib>

namespace platform::mobiledevice {

namespace {

// How lockdown names us to the device.
constexpr const char* clientLabel = "Quenbar";

// Opens a started service's client with the library's constructor for it
// (every constructor answers 0 on success).
template <class ClientPtr, class Constructor>
ClientPtr openClient(Constructor construct, idevice_t device, lockdownd_service_descriptor_t descriptor)
{
    typename ClientPtr::pointer client = nullptr;
    if (!device || !descriptor || construct(device, descriptor, &client) != 0 || !client)
        return nullptr;
    return ClientPtr(client);
}

} // namespace

LibimobiledeviceDevice::LibimobiledeviceDevice(std::string identifier, InterfaceType interfaceType)
    : m_identifier(std::move(identifier)), m_interfaceType(interfaceType)
{
}

std::string LibimobiledeviceDevice::identifier() const
{
    return m_identifier;
}

InterfaceType LibimobiledeviceDevice::interfaceType() const
{
    return m_interfaceType;
}

bool LibimobiledeviceDevice::connect()
{
    std::lock_guard lock(m_mutex);
    m_session.reset();
    m_lockdown.reset();
    m_device.reset();

    idevice_t device = nullptr;
    if (idevice_new_with_options(&device, m_identifier.c_str(), lookupOptionsFor(m_interfaceType)) !=
            IDEVICE_E_SUCCESS ||
        !device)
        return false;
    DeviceHandle handle(device, idevice_free);
    lockdownd_client_t client = nullptr;
    if (lockdownd_client_new(device, &client, clientLabel) != LOCKDOWN_E_SUCCESS || !client)
        return false;
    m_device = std::move(handle);
    m_lockdown.reset(client);
    return true;
}

void LibimobiledeviceDevice::disconnect()
{
    std::lock_guard lock(m_mutex);
    m_session.reset();
    m_lockdown.reset();
    // Connections still open on the device keep its handle until they close.
    m_device.reset();
}

bool LibimobiledeviceDevice::isPaired()
{
    char* record = nullptr;
    uint32_t size = 0;
    const int result = usbmuxd_read_pair_record(m_identifier.c_str(), &record, &size);
    std::free(record);
    return result == 0 && size > 0;
}

bool LibimobiledeviceDevice::pair()
{
    std::lock_guard lock(m_mutex);
    return m_lockdown && lockdownd_pair(m_lockdown.get(), nullptr) == LOCKDOWN_E_SUCCESS;
}

bool LibimobiledeviceDevice::validatePairing()
{
    std::lock_guard lock(m_mutex);
    return m_lockdown && lockdownd_validate_pair(m_lockdown.get(), nullptr) == LOCKDOWN_E_SUCCESS;
}

bool LibimobiledeviceDevice::startSession()
{
    std::lock_guard lock(m_mutex);
    if (m_session)
        return true;
    if (!m_device)
        return false;
    lockdownd_client_t client = nullptr;
    if (lockdownd_client_new_with_handshake(m_device.get(), &client, clientLabel) != LOCKDOWN_E_SUCCESS || !client)
        return false;
    m_session.reset(client);
    return true;
}

void LibimobiledeviceDevice::stopSession()
{
    std::lock_guard lock(m_mutex);
    m_session.reset();
}

lockdownd_client_t LibimobiledeviceDevice::currentClient() const
{
    return m_session ? m_session.get() : m_lockdown.get();
}

PlistPtr LibimobiledeviceDevice::copyValue(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    const lockdownd_client_t client = currentClient();
    if (!client)
        return nullptr;
    plist_t value = nullptr;
    const lockdownd_error_t result = lockdownd_get_value(client, nullptr, key.c_str(), &value);
    PlistPtr owned(value);
    if (result != LOCKDOWN_E_SUCCESS || (owned && plistHoldsNul(owned.get())))
        owned.reset();
    return owned;
}

LibimobiledeviceDevice::StartedService LibimobiledeviceDevice::startLockdownService(const char* name)
{
    std::lock_guard lock(m_mutex);
    if (!m_device)
        return {};
    LockdownClientPtr ownSession;
    lockdownd_client_t client = m_session.get();
    if (!client) {
        if (lockdownd_client_new_with_handshake(m_device.get(), &client, clientLabel) != LOCKDOWN_E_SUCCESS || !client)
            return {};
        ownSession.reset(client);
    }
    lockdownd_service_descriptor_t descriptor = nullptr;
    const lockdownd_error_t result = lockdownd_start_service(client, name, &descriptor);
    ServiceDescriptorPtr owned(descriptor);
    if (result != LOCKDOWN_E_SUCCESS || !owned)
        return {};
    return {m_device, std::move(owned)};
}

std::shared_ptr<Service> LibimobiledeviceDevice::startService(const std::string& name)
{
    auto started = startLockdownService(name.c_str());
    if (!started.descriptor)
        return nullptr;
    return std::make_shared<LibimobiledeviceLockdownService>(name, std::move(started.device),
                                                             std::move(started.descriptor));
}

std::shared_ptr<Service> LibimobiledeviceDevice::startHouseArrestService(const std::string& bundleIdentifier)
{
    auto started = startLockdownService(HOUSE_ARREST_SERVICE_NAME);
    auto client = openClient<HouseArrestClientPtr>(house_arrest_client_new, started.device.get(),
                                                   started.descriptor.get());
    if (!client ||
        house_arrest_send_command(client.get(), "VendContainer", bundleIdentifier.c_str()) != HOUSE_ARREST_E_SUCCESS)
        return nullptr;
    plist_t reply = nullptr;
    const house_arrest_error_t result = house_arrest_get_result(client.get(), &reply);
    const PlistPtr ownedReply(reply);
    if (result != HOUSE_ARREST_E_SUCCESS || !vendContainerSucceeded(reply))
        return nullptr;
    return std::make_shared<LibimobiledeviceHouseArrestService>(std::move(started.device), std::move(client));
}

std::shared_ptr<AfcConnection> LibimobiledeviceDevice::openAfc(const std::shared_ptr<Service>& service)
{
    auto* ours = dynamic_cast<LibimobiledeviceService*>(service.get());
    return ours ? ours->openAfc() : nullptr;
}

std::unique_ptr<NotificationProxy> LibimobiledeviceDevice::startNotificationProxy()
{
    auto started = startLockdownService(NP_SERVICE_NAME);
    auto client = openClient<NotificationProxyClientPtr>(np_client_new, started.device.get(), started.descriptor.get());
    if (!client)
        return nullptr;
    return std::make_unique<LibimobiledeviceNotificationProxy>(std::move(started.device), std::move(client));
}

PlistPtr LibimobiledeviceDevice::lookupApplications()
{
    const auto started = startLockdownService(INSTPROXY_SERVICE_NAME);
    const auto client = openClient<InstallationProxyClientPtr>(instproxy_client_new, started.device.get(),
                                                               started.descriptor.get());
    if (!client)
        return nullptr;
    const PlistPtr options = applicationLookupOptions();
    plist_t answer = nullptr;
    const instproxy_error_t result = instproxy_browse(client.get(), options.get(), &answer);
    const PlistPtr ownedAnswer(answer);
    if (result != INSTPROXY_E_SUCCESS)
        return nullptr;
    return applicationsByIdentifier(answer);
}

IconReply LibimobiledeviceDevice::iconPNGData(const std::string& bundleIdentifier)
{
    // The request goes over the service's own message channel, so that a
    // failure names its step: sending, receiving, or a reply without the icon.
    const auto started = startLockdownService(SBSERVICES_SERVICE_NAME);
    const auto client = openClient<PropertyListServiceClientPtr>(property_list_service_client_new, started.device.get(),
                                                                 started.descriptor.get());
    if (!client)
        return {IconOutcome::ConnectFailed, {}};
    const PlistPtr request(plist_new_dict());
    plist_dict_set_item(request.get(), "command", plist_new_string("getIconPNGData"));
    plist_dict_set_item(request.get(), "bundleId", plist_new_string(bundleIdentifier.c_str()));
    if (property_list_service_send_xml_plist(client.get(), request.get()) != PROPERTY_LIST_SERVICE_E_SUCCESS)
        return {IconOutcome::SendFailed, {}};
    plist_t reply = nullptr;
    const property_list_service_error_t received = property_list_service_receive_plist(client.get(), &reply);
    const PlistPtr ownedReply(reply);
    if (received != PROPERTY_LIST_SERVICE_E_SUCCESS)
        return {IconOutcome::ReceiveFailed, {}};
    if (!reply || plist_get_node_type(reply) != PLIST_DICT)
        return {IconOutcome::NoReply, {}};
    std::optional<std::string> png = plistData(reply, "pngData");
    if (!png)
        return {IconOutcome::NoPngData, {}};
    return {IconOutcome::Delivered, std::move(*png)};
}

} // namespace platform::mobiledevice
