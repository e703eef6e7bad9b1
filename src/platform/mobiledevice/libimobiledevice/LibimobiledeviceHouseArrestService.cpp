#include "LibimobiledeviceHouseArrestService.h"

#include "LibimobiledeviceAfcConnection.h"

namespace platform::mobiledevice {

LibimobiledeviceHouseArrestService::LibimobiledeviceHouseArrestService(DeviceHandle device, HouseArrestClientPtr client)
    : m_device(std::move(device)), m_client(std::move(client))
{
}

std::string LibimobiledeviceHouseArrestService::name() const
{
    return HOUSE_ARREST_SERVICE_NAME;
}

std::shared_ptr<AfcConnection> LibimobiledeviceHouseArrestService::openAfc()
{
    afc_client_t client = nullptr;
    if (afc_client_new_from_house_arrest_client(m_client.get(), &client) != AFC_E_SUCCESS || !client)
        return nullptr;
    return std::make_shared<LibimobiledeviceAfcConnection>(AfcClientPtr(client), shared_from_this());
}

} // namespace platform::mobiledevice
