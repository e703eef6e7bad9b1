#pragma once

#include "LibimobiledeviceHandles.h"

#include "platform/mobiledevice/AfcConnection.h"

#include <atomic>
#include <memory>

namespace platform::mobiledevice {

// A file-service connection to a real device. The library locks the client
// around each request, and nothing here changes after construction but the
// lost flag, which is atomic, so holders on several threads may share it.
class LibimobiledeviceAfcConnection final : public AfcConnection {
public:
    // `owner` keeps alive what the client's connection rests on: the device
    // handle, or the app-container service the connection runs over.
    LibimobiledeviceAfcConnection(AfcClientPtr client, std::shared_ptr<const void> owner);

    bool deviceInfo(AfcInfo& info) override;
    bool fileInfo(const std::string& path, AfcInfo& info) override;
    bool readDirectory(const std::string& path, std::vector<std::string>& names) override;

    bool openFile(const std::string& path, AfcOpenMode mode, AfcFileHandle& handle) override;
    // Fills the buffer, or stops early at the end of the file.
    bool readFile(AfcFileHandle handle, char* buffer, std::size_t length, std::size_t& done) override;
    bool writeFile(AfcFileHandle handle, const char* buffer, std::size_t length, std::size_t& done) override;
    bool lockFile(AfcFileHandle handle, AfcLockOp op) override;
    bool closeFile(AfcFileHandle handle) override;

    bool makeDirectory(const std::string& path) override;
    bool removePath(const std::string& path) override;
    bool renamePath(const std::string& from, const std::string& to) override;
    bool makeLink(AfcLinkKind kind, const std::string& target, const std::string& linkPath) override;

    bool isLost() const override { return m_lost; }
    // Shuts the socket down both ways: a call blocked on it returns at once.
    void interrupt() override;

private:
    // Whether a request succeeded; notes a failure that took the connection with it.
    bool succeeded(afc_error_t error);

    // Declared first so that it is released after the client.
    std::shared_ptr<const void> m_owner;
    AfcClientPtr m_client;
    // The client's socket; it stays open (owned by the client) until the client is freed.
    int m_socket = -1;
    std::atomic<bool> m_lost{false};
};

} // namespace platform::mobiledevice
