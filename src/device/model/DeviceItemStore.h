#pragma once

#include "ItemSwap.h"

class iOSDevice;

// Items on the session's current file-service connection; failures leave
// their text in the session.
class DeviceItemStore : public ItemSwap::ItemStore {
public:
    explicit DeviceItemStore(iOSDevice& session) : m_session(session) {}

    bool exists(const std::string& path) override;
    bool isFolder(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
    std::string errorText() const override;

private:
    iOSDevice& m_session;
};
