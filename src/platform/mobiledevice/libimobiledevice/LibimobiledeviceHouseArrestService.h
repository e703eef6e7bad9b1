#pragma once

#include "LibimobiledeviceHandles.h"
#include "LibimobiledeviceService.h"

#include <string>

namespace platform::mobiledevice {

// The container of one app, granted by the house-arrest service. Its file
// service runs over the house-arrest connection itself, so that connection
// lives as long as the file-service connection opened on it.
class LibimobiledeviceHouseArrestService final : public LibimobiledeviceService {
public:
    LibimobiledeviceHouseArrestService(DeviceHandle device, HouseArrestClientPtr client);

    std::string name() const override;
    std::shared_ptr<AfcConnection> openAfc() override;

private:
    DeviceHandle m_device;
    HouseArrestClientPtr m_client;
};

} // namespace platform::mobiledevice
