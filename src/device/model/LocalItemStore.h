#pragma once

#include "ItemSwap.h"

// Items of this computer's file system. Links are renamed and removed as
// links, never followed.
class LocalItemStore : public ItemSwap::ItemStore {
public:
    bool exists(const std::string& path) override;
    bool isFolder(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
    // A file is flushed; a folder's whole file system is, which holds everything written into it.
    bool settle(const std::string& path) override;
    std::string errorText() const override { return m_error; }

private:
    std::string m_error;
};
