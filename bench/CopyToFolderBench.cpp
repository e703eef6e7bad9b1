// Copying 1,000 tracks of a classic iPod's library (files on its mounted disk,
// listed by its iTunesDB) to a folder by artist and album with the copy
// engine, against `cp -r` of the same files in the same run. "x_cp" is the
// engine's time over cp's; "cpu_ms" the processor time of the copy (cp's as a
// child process, the engine's as every thread of this one) and "x_cp_cpu" the
// ratio of those, which a loaded machine blurs less than the wall time;
// "peak_MB" the process's peak resident memory so far.
#include "QtBenchMain.h"
#include "RawQueryBaseline.h"
#include "RunTimes.h"

#include "ipoddb/iPodDBParser.h"

#include "support/CopyToFolderRig.h"
#include "support/FakeDeviceDataAccess.h"
#include "support/MediaLibraryFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <sys/resource.h>

namespace {

using testsupport::MediaLibraryFixtures;

constexpr int kTracks = 1000;
constexpr std::size_t kTrackBytes = 96 * 1024;

struct Setup {
    testsupport::CopyToFolderRig rig;
    std::vector<iPodTrackPtr> tracks;

    Setup()
    {
        const std::string disk = rig.temp.file("ipod");
        const std::string payload(kTrackBytes, 'm');
        std::vector<MediaLibraryFixtures::ClassicTrack> records;
        for (int i = 0; i < kTracks; ++i) {
            const std::string folder = "F" + std::string(i % 20 < 10 ? "0" : "") + std::to_string(i % 20);
            const std::string name = "T" + std::to_string(i) + ".mp3";
            std::filesystem::create_directories(disk + "/iPod_Control/Music/" + folder);
            std::ofstream(disk + "/iPod_Control/Music/" + folder + "/" + name, std::ios::binary) << payload;
            records.push_back({"Track " + std::to_string(i), "Artist " + std::to_string(i % 50),
                               ":iPod_Control:Music:" + folder + ":" + name, 1,
                               static_cast<std::uint32_t>(kTrackBytes)});
        }
        MediaLibraryFixtures::writeiTunesDB(disk + "/iPod_Control/iTunes/iTunesDB", records, {});
        std::filesystem::create_directories(rig.temp.file("work"));
        // The classic database is read by quenbar-ipoddb, which is not beside the benchmarks.
        ::setenv("QUENBAR_IPODDB_PROGRAM", QUENBAR_IPODDB_PROGRAM, 0);
        testsupport::FakeDeviceDataAccess device(rig.temp.file("backup"), rig.temp.file("media"));
        iPodDBParser parser(&device, rig.temp.file("work"), disk);
        if (!parser.parseDB())
            std::fprintf(stderr, "the iTunesDB did not parse: %s\n", device.getLatestErrorMessage().c_str());
        for (const iPodTrack& record : parser.tracks())
            tracks.push_back(iPodTrackObj::fromRecord(record, QString::fromStdString(disk)));
    }
};

std::unique_ptr<Setup> g_setup;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
double g_cpSeconds = 0;
double g_cpCpuSeconds = 0;
int g_run = 0;

Setup& setup()
{
    if (!g_setup)
        g_setup = std::make_unique<Setup>();
    return *g_setup;
}

// A fresh destination for every run, so that no run meets the files of another.
std::string freshDestination(const char* kind)
{
    return setup().rig.temp.file(std::string(kind) + "-" + std::to_string(++g_run));
}

void BM_CpOf1000Tracks(benchmark::State& state)
{
    const std::string music = setup().rig.temp.file("ipod") + "/iPod_Control/Music";
    double seconds = 0;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    bench::RunTimes runs(state, true);
    for (auto _ : state) {
        const std::string command = "cp -r '" + music + "' '" + freshDestination("cp") + "'";
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
        runs.add(bench::secondsSince(start));
        seconds += bench::secondsSince(start);
    }
    // The latest cp row is what the engine's next row is measured against.
    g_cpSeconds = seconds / static_cast<double>(state.iterations());
    g_cpCpuSeconds = (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = g_cpCpuSeconds * 1000;
    bench::reportPeakMemory(state);
}

void BM_CopyToFolderOf1000Tracks(benchmark::State& state)
{
    Setup& s = setup();
    double seconds = 0;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    bench::RunTimes runs(state, true);
    for (auto _ : state) {
        s.rig.wizard = {};
        s.rig.wizard.destination = QString::fromStdString(freshDestination("engine"));
        const auto start = std::chrono::steady_clock::now();
        if (!s.rig.run(s.tracks) || s.rig.wizard.done != s.tracks.size())
            state.SkipWithError("the copy did not finish every track");
        runs.add(bench::secondsSince(start));
        seconds += bench::secondsSince(start);
    }
    state.counters["tracks"] = static_cast<double>(s.tracks.size());
    const double cpu = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu * 1000;
    if (g_cpSeconds > 0)
        state.counters["x_cp"] = seconds / static_cast<double>(state.iterations()) / g_cpSeconds;
    if (g_cpCpuSeconds > 0)
        state.counters["x_cp_cpu"] = cpu / g_cpCpuSeconds;
    bench::reportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_CpOf1000Tracks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_CopyToFolderOf1000Tracks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv)
{
    return bench::runWithQtApplication(argc, argv, [] { g_setup.reset(); });
}
