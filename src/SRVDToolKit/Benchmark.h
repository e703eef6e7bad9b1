#pragma once

#include <cstdint>
#include <functional>

namespace SRVD {

// A stopwatch with millisecond results. It reads a monotonic clock, so that a
// change of the time of day between start and stop cannot distort a result.
class Benchmark {
public:
    struct TimeValue {
        std::int64_t seconds = 0;
        std::int32_t microseconds = 0;
    };
    using Clock = std::function<TimeValue()>;

    Benchmark();
    explicit Benchmark(Clock clock);

    // Keeps the first start while running.
    void start();
    void stop();
    // Milliseconds from the start to the last stop; asking while running
    // (with no stop since the start) throws platform::Exception "SignedConversionError".
    std::uint64_t duration() const;
    double seconds() const { return static_cast<double>(duration()) / 1000.0; }
    bool isRunning() const { return m_isRunning; }

private:
    Clock m_clock;
    bool m_isRunning = false;
    TimeValue m_startTime;
    TimeValue m_endTime;
};

} // namespace SRVD
