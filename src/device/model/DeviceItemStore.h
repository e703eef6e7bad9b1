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
// use, and an item set aside is marked replaced once the new one has taken its
// place. So what a replacement cut off (the program killed, the device gone)
// left is tidied by the next replacement in the folder, and only that: a new
// item goes, as does an old one that was replaced; one set aside whose place
// is still free is put back, and one whose place something else took stays.
// Work names another instance holds and names never recorded are left alone.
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
    // Once per folder, in the place the session is in now.
    void tidyFolder(const std::string& folder) override;

private:
    struct Held {
        UploadRecords::Upload record;
        std::string destination;
        UploadRecords::Work work;
    };

    // A free work name for `destination`, recorded and held; empty, with the
    // session's error saying why, when the device says none tried is free.
    std::string recordedPath(const std::string& destination, UploadRecords::Work work);
    // Nothing stands at the work name `path` any more: its record goes.
    void released(const std::string& path);
    // What the next replacement does with an item a cut-off one left; true
    // once nothing stands under its work name.
    bool tidyItem(UploadRecords::Work work, const std::string& item, const std::string& destination);

    iOSDevice& m_session;
    const UploadRecords m_records;
    std::set<std::string> m_tidiedFolders;
    // The records of the work names in use, by work name.
    std::map<std::string, Held> m_held;
};
