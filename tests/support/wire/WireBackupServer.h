#pragma once

#include "WireConnection.h"

#include "platform/Plist.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The device's side of the backup service (device link, then backup
// messages) for an iOS 4-6 device, on one connection. A backup is made from
// the device folder's BackupSource in the format of those devices and sent
// file by file into the computer's backup folder; a restore asks the computer
// for a backup's manifests, then for the files they list, and puts what they
// hold back into BackupSource. An encrypted backup is restored only with the
// password it was made with, as the computer passes it in the request's
// options. Everything the computer sends is checked before it is used.
class WireBackupServer {
public:
    struct Hooks {
        // Asked before each file of a backup goes to the computer; false
        // cuts the backup there (the hook may have pulled the cable).
        std::function<bool()> mayUploadFile;
    };

    WireBackupServer(WireConnection& connection, std::string deviceFolder, std::string identifier, Hooks hooks);

    // Serves until the computer disconnects or breaks the protocol.
    void run();
    // Whether a restore was done after which the device is to restart (the
    // computer did not ask it not to), as a device does once the computer
    // has hung up.
    bool restartDue() const { return m_restartDue; }

private:
    bool exchangeVersions();
    bool answerHello(plist_t message);
    // The backup a request names (its source, else its target); `refusal`
    // says why it is not served.
    std::string sourceOf(plist_t message, std::string& refusal) const;
    bool backup(plist_t message);
    bool restore(plist_t message);

    // Sends the files of `folder`, under `prefix` on the computer, and waits
    // for the computer's status.
    bool uploadFolder(const std::string& folder, const std::string& prefix, std::string& error);
    bool uploadFile(const std::string& name, const std::string& hostPath, std::string& error);
    // Asks the computer for `names` (paths in its backup folder) and writes
    // each that arrives as `folder`/<its last component>; a file the
    // computer does not have is left out.
    bool downloadFiles(const std::vector<std::string>& names, const std::string& folder, std::string& error);
    bool receiveFile(const std::string& hostPath, std::string& error);
    // The computer's answer to a request; `content` (when given) takes what
    // the answer carries. False only when the stream breaks.
    bool receiveStatus(std::string& error, platform::PlistPtr* content = nullptr);
    // As a device does at the end of a backup: asks what the computer's copy
    // `prefix` holds, and has it remove the data files that `kept` (the
    // backup just sent) does not name.
    bool removeStaleFiles(const std::string& prefix, const std::vector<std::string>& kept, std::string& error);

    bool sendArray(std::vector<platform::PlistPtr> items);
    // The final word on a request: ErrorCode 0, or a failure with its reason.
    bool sendOutcome(const std::string& error);
    bool sendLength(std::uint32_t length);
    bool receiveLength(std::uint32_t& length);

    WireConnection& m_connection;
    const std::string m_folder;
    const std::string m_identifier;
    const Hooks m_hooks;
    bool m_restartDue = false;
};

} // namespace testsupport
