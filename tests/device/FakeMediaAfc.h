#pragma once

#include "device/BackupToolDriver.h"
#include "platform/mobiledevice/AfcConnection.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A media partition that knows only the sync-lock files; the state outlives
// the connections so that a test can look at it afterwards.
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
        if (path != BackupToolDriver::kSyncingFile || !m_state->syncingExists)
            return false;
        m_state->syncingExists = false;
        return true;
    }

    bool deviceInfo(platform::mobiledevice::AfcInfo&) override { return false; }
    bool fileInfo(const std::string&, platform::mobiledevice::AfcInfo&) override { return false; }
    bool readDirectory(const std::string&, std::vector<std::string>&) override { return false; }
    bool readFile(platform::mobiledevice::AfcFileHandle, char*, std::size_t, std::size_t&) override { return false; }
    bool writeFile(platform::mobiledevice::AfcFileHandle, const char*, std::size_t, std::size_t&) override
    {
        return false;
    }
    bool makeDirectory(const std::string&) override { return false; }
    bool renamePath(const std::string&, const std::string&) override { return false; }

private:
    std::shared_ptr<State> m_state;
};
