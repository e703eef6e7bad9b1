#include "DeviceItemStore.h"

#include "device/PathFunctions.h"
#include "device/iOSDevice.h"

DeviceItemStore::DeviceItemStore(iOSDevice& session) : m_session(session), m_records(session.workRecords()) {}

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
    if (!m_session.renamePath(from, to))
        return false;
    released(from);
    return true;
}

bool DeviceItemStore::remove(const std::string& path)
{
    if (!m_session.removePath(path))
        return false;
    released(path);
    return true;
}

std::string DeviceItemStore::errorText() const
{
    return m_session.getLatestErrorMessage();
}

std::string DeviceItemStore::stagingPath(const std::string& destination)
{
    tidyFolder(parentFolder(destination));
    return recordedPath(destination, UploadRecords::Work::Replacement);
}

std::string DeviceItemStore::asidePath(const std::string& destination)
{
    return recordedPath(destination, UploadRecords::Work::SetAside);
}

std::string DeviceItemStore::recordedPath(const std::string& destination, UploadRecords::Work work)
{
    for (;;) {
        UploadRecords::Upload record = m_records.begin(destination, work);
        const std::string path = record.partialPath();
        if (!exists(path)) {
            m_held.emplace(path, std::move(record));
            return path;
        }
        record.forget(); // not ours: no sweep may take it for what a replacement left
    }
}

void DeviceItemStore::tidyFolder(const std::string& folder)
{
    if (!m_tidiedFolders.insert(folder).second)
        return;
    using Work = UploadRecords::Work;
    m_records.sweepReplacements(folder, [this](Work work, const std::string& item, const std::string& destination) {
        // A lost connection tells nothing: the record stays for the next time.
        const auto free = [&] { return m_session.isConnected() && !exists(item); };
        if (work == Work::SetAside && m_session.isConnected() && exists(item) && !exists(destination))
            return m_session.renamePath(item, destination) || free();
        return m_session.removeRecursively(item) || free();
    });
}

void DeviceItemStore::released(const std::string& path)
{
    const auto held = m_held.find(path);
    if (held == m_held.end())
        return;
    held->second.forget();
    m_held.erase(held);
}
