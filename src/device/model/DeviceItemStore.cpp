#include "DeviceItemStore.h"

#include "device/iOSDevice.h"

bool DeviceItemStore::exists(const std::string& path)
{
    return m_session.isDirectory(path) || m_session.fileExists(path);
}

bool DeviceItemStore::isFolder(const std::string& path)
{
    return m_session.isDirectory(path);
}

bool DeviceItemStore::rename(const std::string& from, const std::string& to)
{
    return m_session.renamePath(from, to);
}

bool DeviceItemStore::remove(const std::string& path)
{
    return m_session.removePath(path);
}

std::string DeviceItemStore::errorText() const
{
    return m_session.getLatestErrorMessage();
}
