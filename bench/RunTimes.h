#pragma once

// The first run of a row is cold: its files are not yet in the page cache,
// its code and data not in the processor's caches, and what is made once per
// process is still to make. Each row reports that run apart from the ones after
// it: "cold_ms" is its first iteration, "steady_ms" the mean of the others.
// Rows name their number of iterations, at least two: the benchmark is then
// called once, and its first iteration is the row's first run.

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

class RunTimes {
public:
    // `manual`: the row is timed by hand, and each run's time is its iteration time.
    explicit RunTimes(benchmark::State& state, bool manual = false) : m_state(state), m_manual(manual) {}
    RunTimes(const RunTimes&) = delete;
    RunTimes& operator=(const RunTimes&) = delete;
    ~RunTimes() { report(); }

    // One run's time, in seconds.
    void add(double seconds)
    {
        if (m_manual)
            m_state.SetIterationTime(seconds);
        if (m_runs++ == 0) {
            m_coldSeconds = seconds;
            return;
        }
        m_steadySeconds += seconds;
    }

    // Times the run `run` makes.
    template <class Run>
    void time(Run&& run)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }

    // The mean steady run so far; the cold one while there is none.
    double steadySeconds() const { return m_runs > 1 ? m_steadySeconds / (m_runs - 1) : m_coldSeconds; }

private:
    void report()
    {
        if (m_runs > 0)
            m_state.counters["cold_ms"] = m_coldSeconds * 1000;
        if (m_runs > 1)
            m_state.counters["steady_ms"] = steadySeconds() * 1000;
    }

    benchmark::State& m_state;
    bool m_manual;
    int m_runs = 0;
    double m_coldSeconds = 0;
    double m_steadySeconds = 0;
};

} // namespace bench
