#include "Benchmark.h"

#include "CheckedConversions.h"

#include <chrono>

namespace SRVD {

namespace {
Benchmark::TimeValue monotonicNow()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceStart).count();
    return {micros / 1000000, static_cast<std::int32_t>(micros % 1000000)};
}
} // namespace

Benchmark::Benchmark() : Benchmark(monotonicNow) {}

Benchmark::Benchmark(Clock clock) : m_clock(std::move(clock)) {}

void Benchmark::start()
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    m_startTime = m_clock();
}

void Benchmark::stop()
{
    if (!m_isRunning)
        return;
    m_endTime = m_clock();
    m_isRunning = false;
}

std::uint64_t Benchmark::duration() const
{
    std::int64_t seconds = m_endTime.seconds - m_startTime.seconds;
    std::int64_t microseconds = m_endTime.microseconds - m_startTime.microseconds;
    if (microseconds < 0) {
        seconds -= 1;
        microseconds += 1000000;
    }
    return checkedUnsignedFromNSInteger(seconds * 1000 + microseconds / 1000);
}

} // namespace SRVD
