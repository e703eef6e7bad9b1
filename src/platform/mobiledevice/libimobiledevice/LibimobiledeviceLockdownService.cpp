#include "LibimobiledeviceLockdownService.h"

#include "LibimobiledeviceAfcConnection.h"

namespace platform::mobiledevice {

LibimobiledeviceLockdownService::LibimobiledeviceLockdownService(std::string name, DeviceHandle device,
                                                                 ServiceDescriptorPtr descriptor)
    : m_name(std::move(name)), m_device(std::move(device)), m_descriptor(std::move(descriptor))
{
}

std::string LibimobiledeviceLockdownService::name() const
{
    return m_name;
}

std::shared_ptr<AfcConnection> LibimobiledeviceLockdownService::openAfc()
{
    afc_client_t client = nullptr;
    if (afc_client_new(m_device.get(), m_descriptor.get(), &client) != AFC_E_SUCCESS || !client)
        return nullptr;
    return std::make_shared<LibimobiledeviceAfcConnection>(AfcClientPtr(client), m_device);
}

} // namespace platform::mobiledevice
