#include "SimulatedFaults.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform::mobiledevice {

SimulatedFaults::SimulatedFaults(std::string faultsFile)
    : m_file(std::move(faultsFile)), m_current(std::make_shared<SimulatedFaultSettings>())
{
}

SimulatedFaults::Snapshot SimulatedFaults::current()
{
    std::lock_guard lock(m_mutex);
    if (m_file.refresh()) {
        m_fromFile = SimulatedFaultSettings::fromPlist(m_file.root());
        combineLocked();
    }
    return m_current;
}

SimulatedFaults::Snapshot SimulatedFaults::request()
{
    Snapshot faults = current();
    if (faults->requestLatencyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(faults->requestLatencyMs));
    return faults;
}

void SimulatedFaults::update(const std::function<void(SimulatedFaultSettings&)>& change)
{
    std::lock_guard lock(m_mutex);
    change(m_inProcess);
    combineLocked();
}

void SimulatedFaults::clear()
{
    update([](SimulatedFaultSettings& settings) { settings = {}; });
}

void SimulatedFaults::combineLocked()
{
    auto combined = std::make_shared<SimulatedFaultSettings>(SimulatedFaultSettings::combine(m_inProcess, m_fromFile));
    if (combined->unplugAfterBytes != m_current->unplugAfterBytes)
        m_budget = combined->unplugAfterBytes;
    m_current = std::move(combined);
}

std::uint64_t SimulatedFaults::allowTransfer(std::uint64_t requested)
{
    std::lock_guard lock(m_mutex);
    if (!m_budget)
        return requested;
    const std::uint64_t allowed = std::min(requested, *m_budget);
    *m_budget -= allowed;
    return allowed;
}

bool SimulatedFaults::writeFile(const std::string& path, const SimulatedFaultSettings& settings, std::string* error)
{
    const std::string xml = plistToXml(settings.toPlist().get());
    return writeFileAtomically(path, xml.data(), xml.size(), error);
}

} // namespace platform::mobiledevice
