#pragma once

#include "platform/Plist.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::mobiledevice {

// The fault switches of a simulated device. A test sets them in-process through
// SimulatedDevice::faults(), or for every process at once in <device>/faults.plist,
// a dictionary with these keys (all optional):
//
//   "FailConnect"            bool     connect() fails
//   "PairingNeverValidates"  bool     validatePairing() fails
//   "PasscodeLocked"         bool     pair() fails, as on a locked device (a device paired
//                                     already needs no pairing: give it "Paired" false)
//   "FailSessionStart"       bool     startSession() fails
//   "FailServices"           [string] startService() of these names fails
//   "FailAfcOpen"            bool     openAfc() fails
//   "FailHouseArrest"        bool     startHouseArrestService() fails
//   "FailNotificationProxy"  bool     startNotificationProxy() fails
//   "FailAppLookup"          bool     lookupApplications() fails
//   "FailIcons"              bool     iconPNGData() fails
//   "ReadError"              {"Path": string, "Offset": integer}
//                                     a read of that device file covering the offset fails
//   "WriteError"             {"Path": string, "Offset": integer}   the same for writes
//   "MaxReadBytes"           integer  each read moves at most this many bytes (0: no limit)
//   "MaxWriteBytes"          integer  each write moves at most this many bytes (0: no limit)
//   "UnplugAfterBytes"       integer  the device goes away once this many more bytes
//                                     have been read or written (counted per process)
//   "RequestLatencyMs"       integer  every request to the device or its file service
//                                     takes this long before it is answered (0: at once)
//
// Paths are device paths as given to openFile ("/DCIM/100APPLE/IMG_0001.JPG"),
// or patterns of them with the wildcards of fnmatch() within a name
// ("/Uploads/.partial-*"), for files whose names are made as they are written.
struct SimulatedFaultSettings {
    struct OffsetFault {
        std::string path;
        std::uint64_t offset = 0;
    };

    bool failConnect = false;
    bool pairingNeverValidates = false;
    bool passcodeLocked = false;
    bool failSessionStart = false;
    std::vector<std::string> failServices;
    bool failAfcOpen = false;
    bool failHouseArrest = false;
    bool failNotificationProxy = false;
    bool failAppLookup = false;
    bool failIcons = false;
    std::optional<OffsetFault> readError;
    std::optional<OffsetFault> writeError;
    std::size_t maxReadBytes = 0;
    std::size_t maxWriteBytes = 0;
    std::size_t requestLatencyMs = 0;
    std::optional<std::uint64_t> unplugAfterBytes;

    bool failsService(const std::string& name) const;
    // Whether an access to `length` bytes at `offset` of the device file `path` meets `fault`.
    static bool hits(const std::optional<OffsetFault>& fault, const std::string& path, std::uint64_t offset,
                     std::size_t length);

    // The faults.plist form and back; unknown keys and keys of another type are ignored.
    PlistPtr toPlist() const;
    static SimulatedFaultSettings fromPlist(plist_t dict);
    // A switch is on when either is on; for a value, `primary`'s wins when it has one.
    static SimulatedFaultSettings combine(const SimulatedFaultSettings& primary,
                                          const SimulatedFaultSettings& secondary);
};

} // namespace platform::mobiledevice
