#pragma once

#include "ItemSwap.h"
#include "StagingFolder.h"

#include <memory>
#include <unordered_set>
#include <vector>

// Items of this computer's file system. Links are renamed and removed as
// links, never followed. Items are built and set aside in staging folders of
// this store's own, which it holds until it goes; before it makes the first in
// a folder, it clears away there those that killed copies left.
class LocalItemStore : public ItemSwap::ItemStore {
public:
    bool exists(const std::string& path) override;
    bool isFolder(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    // Never over an item that took the place meanwhile: then the error text
    // says where the item set aside is kept.
    bool putBack(const std::string& aside, const std::string& destination) override;
    bool remove(const std::string& path) override;
    // A file is flushed; a folder's whole file system is, which holds everything written into it.
    bool settle(const std::string& path) override;
    std::string errorText() const override { return m_error; }
    std::string stagingPath(const std::string& destination) override;
    std::string asidePath(const std::string& destination) override;

private:
    // A new staging folder beside `destination`; null, with the error text set, when none can be made.
    StagingFolder* stagingFolderBeside(const std::string& destination);

    std::string m_error;
    std::vector<std::unique_ptr<StagingFolder>> m_staging;
    std::unordered_set<std::string> m_sweptFolders;
};
