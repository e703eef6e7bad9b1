#pragma once

#include "SimulatedFaultSettings.h"
#include "WatchedPlistFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::mobiledevice {

// The fault switches in force for one simulated device: those a test sets
// in-process combined with the device's faults.plist, which every process
// watches (see SimulatedFaultSettings for its keys). Thread-safe.
class SimulatedFaults {
public:
    using Snapshot = std::shared_ptr<const SimulatedFaultSettings>;

    explicit SimulatedFaults(std::string faultsFile);

    // The switches now; costs one stat() of faults.plist unless it changed.
    Snapshot current();
    // The switches for one request to the device, once the request's latency
    // ("RequestLatencyMs") has passed.
    Snapshot request();
    // Changes the in-process switches.
    void update(const std::function<void(SimulatedFaultSettings&)>& change);
    void clear();

    // Of `requested` bytes about to be read or written, how many may move before
    // the device goes away; all of them without "UnplugAfterBytes". The count
    // starts when that value is set or changed.
    std::uint64_t allowTransfer(std::uint64_t requested);

    // Writes a faults.plist atomically, as a test in another process would.
    static bool writeFile(const std::string& path, const SimulatedFaultSettings& settings,
                          std::string* error = nullptr);

private:
    void combineLocked();

    std::mutex m_mutex;
    WatchedPlistFile m_file;
    SimulatedFaultSettings m_inProcess;
    SimulatedFaultSettings m_fromFile;
    Snapshot m_current;
    std::optional<std::uint64_t> m_budget;
};

} // namespace platform::mobiledevice
