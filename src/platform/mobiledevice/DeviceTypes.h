#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace platform::mobiledevice {

// How a device is attached; only USB devices are served.
enum class InterfaceType { Unknown = 0, USB = 1, Network = 2 };

// What a device notification says. The last two come without a device: the
// service that finds devices on USB is not installed, or does not answer
// while a device is plugged in.
enum class DeviceMessage { Arrived = 1, Removed = 2, Other = 3, ServiceNotInstalled = 4, ServiceNotAnswering = 5 };

// Open modes of a device file, with the values the file service uses.
enum class AfcOpenMode : int {
    ReadOnly = 1,        // read an existing file
    ReadWrite = 2,       // read and write, created when missing
    WriteOnly = 3,       // create or truncate, then write
    ReadWriteCreate = 4, // create or truncate, read and write
    Append = 5,          // create if needed, write at the end
    ReadAppend = 6,
};

// Lock operations on an open device file.
enum class AfcLockOp { ExclusiveNonBlocking, Unlock };

// Kinds of link the file service makes, with the values it uses.
enum class AfcLinkKind { Hard = 1, Symbolic = 2 };

// Key-value texts of the file service: file information ("st_ifmt", "st_size",
// "st_mtime", "st_birthtime", ...) and device information ("FSFreeBytes",
// "FSTotalBytes", "Model", ...).
using AfcInfo = std::map<std::string, std::string>;

using AfcFileHandle = std::uint64_t;

// How a request for an app's home-screen icon ended: delivered, or the step
// that failed (connecting to the icon service, sending the request, receiving
// the reply, a reply that is no dictionary, a reply without "pngData").
enum class IconOutcome { Delivered, ConnectFailed, SendFailed, ReceiveFailed, NoReply, NoPngData };

struct IconReply {
    IconOutcome outcome = IconOutcome::Delivered;
    // The PNG bytes as the device sent them (possibly none) when delivered.
    std::string png;
};

} // namespace platform::mobiledevice
