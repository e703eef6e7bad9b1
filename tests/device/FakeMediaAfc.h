#pragma once

#include "device/BackupToolDriver.h"
#include "platform/mobiledevice/AfcConnection.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A media partition that knows the sync-lock files and a small tree a test
// lays out path by path, with names a real file system could not hold; the
// state outlives the connections so that a test can look at it afterwards.
class FakeMediaAfc : public platform::mobiledevice::AfcConnection {
public:
    struct State {
        bool lockFileExists = true;
        bool lockedElsewhere = false;
        bool canCreateSyncing = true;
        bool locked = false;
        bool syncingExists = false;
        int openHandles = 0;
        std::function<void()> onUnlock;
        // Folder paths with the entries their listing gives, and file paths
        // with their information; removals are noted in order.
        std::map<std::string, std::vector<std::string>> folders;
        std::map<std::string, platform::mobiledevice::AfcInfo> files;
        std::vector<std::string> removed;
        // Folders whose listing the device refuses.
        std::vector<std::string> unlistable;
        // Paths the device says a file stands at, whatever the tree holds.
        std::function<bool(const std::string& path)> claimsFileAt;
    };

    explicit FakeMediaAfc(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    bool openFile(const std::string& path, platform::mobiledevice::AfcOpenMode mode,
                  platform::mobiledevice::AfcFileHandle& handle) override
    {
        using platform::mobiledevice::AfcOpenMode;
        if (path == BackupToolDriver::kLockSyncFile && mode == AfcOpenMode::ReadWrite && m_state->lockFileExists) {
            handle = 1;
        } else if (path == BackupToolDriver::kSyncingFile && mode == AfcOpenMode::WriteOnly &&
                   m_state->canCreateSyncing) {
            m_state->syncingExists = true;
            handle = 2;
        } else {
            return false;
        }
        ++m_state->openHandles;
        return true;
    }
    bool lockFile(platform::mobiledevice::AfcFileHandle handle, platform::mobiledevice::AfcLockOp op) override
    {
        if (handle != 1)
            return false;
        if (op == platform::mobiledevice::AfcLockOp::Unlock) {
            if (m_state->locked && m_state->onUnlock)
                m_state->onUnlock();
            m_state->locked = false;
            return true;
        }
        if (m_state->lockedElsewhere || m_state->locked)
            return false;
        m_state->locked = true;
        return true;
    }
    bool closeFile(platform::mobiledevice::AfcFileHandle) override
    {
        --m_state->openHandles;
        return true;
    }
    bool removePath(const std::string& path) override
    {
        if (path == BackupToolDriver::kSyncingFile && m_state->syncingExists) {
            m_state->syncingExists = false;
            return true;
        }
        if (!m_state->files.erase(path) && !m_state->folders.erase(path))
            return false;
        m_state->removed.push_back(path);
        return true;
    }
    bool fileInfo(const std::string& path, platform::mobiledevice::AfcInfo& info) override
    {
        if (m_state->folders.count(path)) {
            info = {{"st_ifmt", "S_IFDIR"}};
            return true;
        }
        if (m_state->claimsFileAt && m_state->claimsFileAt(path)) {
            info = {{"st_ifmt", "S_IFREG"}, {"st_size", "0"}};
            return true;
        }
        const auto file = m_state->files.find(path);
        if (file == m_state->files.end())
            return false;
        info = file->second;
        return true;
    }
    bool readDirectory(const std::string& path, std::vector<std::string>& names) override
    {
        const auto folder = m_state->folders.find(path);
        if (folder == m_state->folders.end() || std::ranges::count(m_state->unlistable, path))
            return false;
        names = folder->second;
        return true;
    }

    bool deviceInfo(platform::mobiledevice::AfcInfo&) override { return false; }
    bool readFile(platform::mobiledevice::AfcFileHandle, char*, std::size_t, std::size_t&) override { return false; }
    bool writeFile(platform::mobiledevice::AfcFileHandle, const char*, std::size_t, std::size_t&) override
    {
        return false;
    }
    // As on a device, making a folder that is already there succeeds.
    bool makeDirectory(const std::string& path) override
    {
        if (m_state->files.count(path))
            return false;
        m_state->folders.emplace(path, std::vector<std::string>{".", ".."});
        return true;
    }
    bool renamePath(const std::string&, const std::string&) override { return false; }
    bool makeLink(platform::mobiledevice::AfcLinkKind, const std::string&, const std::string&) override
    {
        return false;
    }
    bool isLost() const override { return false; }
    void interrupt() override {}

private:
    std::shared_ptr<State> m_state;
};
