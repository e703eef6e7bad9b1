#include "DeviceItemStore.h"

#include "device/iOSDevice.h"

namespace {
// Random work names are never all taken: a device that says so answers nonsense.
constexpr int kNameAttempts = 8;
} // namespace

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
    // A new item in the place of one set aside: that one is given up.
    for (auto& [path, held] : m_held)
        if (held.work == UploadRecords::Work::SetAside && held.destination == to) {
            held.record.markAs(UploadRecords::Work::Replaced);
            held.work = UploadRecords::Work::Replaced;
        }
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
    return recordedPath(destination, UploadRecords::Work::Replacement);
}

std::string DeviceItemStore::asidePath(const std::string& destination)
{
    return recordedPath(destination, UploadRecords::Work::SetAside);
}

std::string DeviceItemStore::recordedPath(const std::string& destination, UploadRecords::Work work)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        UploadRecords::Upload record = m_records.begin(destination, work);
        const std::string path = record.partialPath();
        if (!exists(path)) {
            m_held.emplace(path, Held{std::move(record), destination, work});
            return path;
        }
        record.forget(); // not ours: no sweep may take it for what a replacement left
    }
    m_session.setLatestErrorCode(iOSDeviceErrorFileCopy);
    m_session.setLatestErrorMessage("Error opening destination file (" + destination +
                                    ").\n\nThe device says that an item stands under every hidden name tried beside "
                                    "it.");
    return {};
}

void DeviceItemStore::tidyFolder(const std::string& folder)
{
    if (!m_tidiedFolders.insert(folder).second)
        return;
    // The records of the place the connection is in now, whatever it was when this store was made.
    m_session.workRecords().sweepReplacements(
        folder, [this](UploadRecords::Work work, const std::string& item, const std::string& destination) {
            return tidyItem(work, item, destination);
        });
}

bool DeviceItemStore::tidyItem(UploadRecords::Work work, const std::string& item, const std::string& destination)
{
    // A lost connection tells nothing: the record stays for the next time.
    if (!m_session.isConnected())
        return false;
    if (!exists(item))
        return m_session.isConnected();
    if (work != UploadRecords::Work::SetAside)
        return m_session.removeRecursively(item) || (m_session.isConnected() && !exists(item));
    // Something else took the place of an item set aside and never replaced:
    // both stay, and so does the record.
    if (exists(destination) || !m_session.isConnected())
        return false;
    return m_session.renamePath(item, destination);
}

void DeviceItemStore::released(const std::string& path)
{
    const auto held = m_held.find(path);
    if (held == m_held.end())
        return;
    held->second.record.forget();
    m_held.erase(held);
}
