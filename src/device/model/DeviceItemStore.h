#pragma once

#include "ItemSwap.h"

#include "device/UploadRecords.h"

#include <map>
#include <set>
#include <string>

class iOSDevice;

// Items on the session's current file-service connection; failures leave
// their text in the session.
//
// The work names a replacement builds its new item under, or sets the old one
// aside at, are recorded on this computer (UploadRecords) while they are in
// use, so that what a replacement cut off (the program killed, the device gone)
// left is tidied by the next replacement in the folder, and only that: the new
// item is removed, and an item set aside is put back where its place is still
// free. Work names another instance holds are left alone.
class DeviceItemStore : public ItemSwap::ItemStore {
public:
    explicit DeviceItemStore(iOSDevice& session);

    bool exists(const std::string& path) override;
    bool isFolder(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
    std::string errorText() const override;
    std::string stagingPath(const std::string& destination) override;
    std::string asidePath(const std::string& destination) override;

private:
    // A free work name for `destination`, recorded and held.
    std::string recordedPath(const std::string& destination, UploadRecords::Work work);
    // What replacements cut off left in `folder`, the first time it is asked.
    void tidyFolder(const std::string& folder);
    // Nothing stands at the work name `path` any more: its record goes.
    void released(const std::string& path);

    iOSDevice& m_session;
    const UploadRecords m_records;
    std::set<std::string> m_tidiedFolders;
    // The records of the work names in use, by work name.
    std::map<std::string, UploadRecords::Upload> m_held;
};
