#pragma once

// The plain sqlite3 query that a reader's benchmark is reported against.

#include "RunTimes.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace bench {

// Seconds per steady iteration of the plain queries, by kind, so that the
// reader's runs after them report how many times slower they are.
inline std::map<std::string, double>& rawSeconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Steps through every row of each statement and touches every column.
inline void queryRaw(benchmark::State& state, const std::string& kind, const std::string& database,
                     const char* const* statements, int count, const std::string& attach)
{
    RunTimes runs(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3* db = nullptr;
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        if (!attach.empty())
            sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
        std::int64_t rows = 0;
        for (int s = 0; s < count; ++s) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, statements[s], -1, &statement, nullptr);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
                ++rows;
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        runs.add(secondsSince(start));
        state.counters["rows"] = static_cast<double>(rows);
    }
    rawSeconds()[kind] = runs.steadySeconds();
}

// The reader's steady time over the plain query's of the same kind, when that ran.
inline void reportRatio(benchmark::State& state, const std::string& kind, double seconds)
{
    if (const auto raw = rawSeconds().find(kind); raw != rawSeconds().end() && raw->second > 0)
        state.counters["x_raw"] = seconds / raw->second;
}

// The process's peak resident memory so far, in megabytes.
inline void reportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace bench
