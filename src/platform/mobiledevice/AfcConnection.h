#pragma once

#include "DeviceTypes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::mobiledevice {

// One open connection to a device's file service: the media partition, the root
// file system, or an app's container. Paths are absolute within it. Methods
// return false on any refusal; a connection is closed when destroyed. Holders
// share it, so a worker keeps its connection alive while the session moves on.
// A refusal of one request (not found, permission) leaves the connection
// usable; once the connection itself is gone, isLost() says so.
class AfcConnection {
public:
    virtual ~AfcConnection() = default;

    virtual bool deviceInfo(AfcInfo& info) = 0;
    virtual bool fileInfo(const std::string& path, AfcInfo& info) = 0;
    // Every entry, "." and ".." included, in the device's order.
    virtual bool readDirectory(const std::string& path, std::vector<std::string>& names) = 0;

    virtual bool openFile(const std::string& path, AfcOpenMode mode, AfcFileHandle& handle) = 0;
    // May move fewer bytes than asked (a short read at the end of the file, or a
    // short transfer); `done` says how many.
    virtual bool readFile(AfcFileHandle handle, char* buffer, std::size_t length, std::size_t& done) = 0;
    virtual bool writeFile(AfcFileHandle handle, const char* buffer, std::size_t length, std::size_t& done) = 0;
    virtual bool lockFile(AfcFileHandle handle, AfcLockOp op) = 0;
    virtual bool closeFile(AfcFileHandle handle) = 0;

    virtual bool makeDirectory(const std::string& path) = 0;
    // Removes a file, a link or an empty folder.
    virtual bool removePath(const std::string& path) = 0;
    virtual bool renamePath(const std::string& from, const std::string& to) = 0;
    // Makes `linkPath` name `target` too (a hard link: `target` must be a file)
    // or point to it (a symbolic link, `target` kept as given). Fails when
    // anything stands at `linkPath`, which is never replaced.
    virtual bool makeLink(AfcLinkKind kind, const std::string& target, const std::string& linkPath) = 0;

    // The device dropped the connection or it fell out of step: every later
    // request fails, and only a new connection serves again.
    virtual bool isLost() const = 0;
    // Ends the request under way at once and fails every later one, as if the
    // device had dropped the connection. Any thread may call it: it is how a
    // request to a device that stopped answering is given up.
    virtual void interrupt() = 0;
};

} // namespace platform::mobiledevice
