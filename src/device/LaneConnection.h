#pragma once

#include "platform/mobiledevice/AfcConnection.h"

#include <functional>
#include <memory>

// One lane's file connection of TransferLanes: every request goes through as
// asked, but closing a file then waits for `turn`, which says whether the
// files handed in before it are done and copied. So a file is named in its
// place only after those before it (the closing request is a file copy's last
// before its naming step), and a refused turn fails the close, which makes the
// copy leave its work file as a failed one does.
class LaneConnection final : public platform::mobiledevice::AfcConnection {
public:
    LaneConnection(std::shared_ptr<platform::mobiledevice::AfcConnection> inner, std::function<bool()> turn);

    bool deviceInfo(platform::mobiledevice::AfcInfo& info) override;
    bool fileInfo(const std::string& path, platform::mobiledevice::AfcInfo& info) override;
    bool readDirectory(const std::string& path, std::vector<std::string>& names) override;

    bool openFile(const std::string& path, platform::mobiledevice::AfcOpenMode mode,
                  platform::mobiledevice::AfcFileHandle& handle) override;
    bool readFile(platform::mobiledevice::AfcFileHandle handle, char* buffer, std::size_t length,
                  std::size_t& done) override;
    bool writeFile(platform::mobiledevice::AfcFileHandle handle, const char* buffer, std::size_t length,
                   std::size_t& done) override;
    bool lockFile(platform::mobiledevice::AfcFileHandle handle, platform::mobiledevice::AfcLockOp op) override;
    bool closeFile(platform::mobiledevice::AfcFileHandle handle) override;

    bool makeDirectory(const std::string& path) override;
    bool removePath(const std::string& path) override;
    bool renamePath(const std::string& from, const std::string& to) override;
    bool makeLink(platform::mobiledevice::AfcLinkKind kind, const std::string& target,
                  const std::string& linkPath) override;

    bool isLost() const override { return m_inner->isLost(); }
    bool stoppedAnswering() const override { return m_inner->stoppedAnswering(); }
    void interrupt() override { m_inner->interrupt(); }

private:
    const std::shared_ptr<platform::mobiledevice::AfcConnection> m_inner;
    const std::function<bool()> m_turn;
};
