#pragma once

#include "DeviceFolderLister.h"

class iOSDevice;

// Lists folders through the device session's current connection.
class iOSDeviceFolderLister : public DeviceFolderLister {
public:
    explicit iOSDeviceFolderLister(iOSDevice& session) : m_session(session) {}

    std::optional<std::vector<DeviceFolderEntry>>
    listFolder(const std::string& path, const std::function<bool(const std::string& name)>& wanted) override;

private:
    iOSDevice& m_session;
};
