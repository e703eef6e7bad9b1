// Copies between this computer and the simulated device through the device
// session, each beside a plain read/write loop, the same loop naming its files
// as the program must, and `cp` of the same data in the same iteration.
#include "device/iOSDevice.h"

#include "device/PathFunctions.h"
#include "platform/AtomicFile.h"

#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"
#include "support/ManualDispatcher.h"
#include "support/Programs.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kBigFile = std::size_t(1) << 30;
constexpr int kSmallFiles = 10000;
constexpr std::size_t kChunk = std::size_t(1) << 20;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void writeFile(const std::string& path, std::size_t size, char seed)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, seed);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = char(seed + i % 253);
    for (std::size_t done = 0; done < size; done += block.size())
        out.write(block.data(), std::streamsize(std::min(block.size(), size - done)));
}

// A timed `cp`: one that fails fails the benchmark rather than timing nothing.
bool runCp(benchmark::State& state, std::vector<std::string> args)
{
    if (testsupport::runProgram(std::move(args)))
        return true;
    state.SkipWithError("cp failed");
    return false;
}

// One simulated device holding a 1 GiB file and a tree of 10,000 small files,
// and the same data on this computer.
struct Setup {
    testsupport::TempDir dir;
    testsupport::ManualDispatcher dispatcher;
    testsupport::SimulatedDeviceFixture device{dir.file("devices")};
    std::shared_ptr<platform::mobiledevice::SimulatedDeviceManager> manager;
    std::unique_ptr<iOSDevice> session;

    Setup()
    {
        writeFile(device.path("Media/big.bin"), kBigFile, 'b');
        for (int i = 0; i < kSmallFiles; ++i)
            writeFile(device.path("Media/Small/" + std::to_string(i / 100) + "/" + std::to_string(i) + ".txt"),
                      1024 + std::size_t(i % 3072), char('a' + i % 26));
        if (!testsupport::runProgram({"cp", "-r", device.path("Media/Small"), dir.file("Small")}) ||
            !testsupport::runProgram({"cp", device.path("Media/big.bin"), dir.file("big.bin")}))
            throw std::runtime_error("cp could not copy the data to this computer");
        fs::create_directories(dir.file("out"));
        manager = std::make_shared<platform::mobiledevice::SimulatedDeviceManager>(dir.file("devices"), dispatcher);
        session = std::make_unique<iOSDevice>(
            manager, dir.file("out"), dir.file("out"), [](iOSDeviceEvent, const std::string&) {}, "en_US");
        session->registerForCallbacks();
        dispatcher.runPending();
    }

    static Setup& get()
    {
        static Setup setup;
        return setup;
    }
};

void clear(const std::string& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

// How a baseline's files take their names: in place (the plain loop), or as
// the program's new files must and nothing more (the floor): toward the device
// under a partial name renamed when complete, toward this computer with no
// name until complete, then linked into place.
enum class Landing { InPlace, PartialName, Unnamed };

// The baseline a copy is judged against: a plain loop of 1 MiB reads and
// writes, file by file, folders made as met; the seconds it took.
void loopCopyFile(const std::string& from, const std::string& to, std::vector<char>& buffer, Landing landing)
{
    const std::string written = landing == Landing::PartialName ? partialDevicePath(to, "floor") : to;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = landing == Landing::Unnamed
                        ? ::open(to.substr(0, to.rfind('/')).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644)
                        : ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0)
        throw std::runtime_error("the plain loop cannot open " + from);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        if (::write(out, buffer.data(), std::size_t(n)) != n)
            throw std::runtime_error("the plain loop cannot write " + to);
    const bool named = landing != Landing::Unnamed || platform::linkUnnamedFile(out, AT_FDCWD, to.c_str());
    ::close(in);
    ::close(out);
    if (!named || (landing == Landing::PartialName && ::rename(written.c_str(), to.c_str()) != 0))
        throw std::runtime_error("the plain loop cannot name " + to);
}

void loopCopyTree(const std::string& from, const std::string& to, std::vector<char>& buffer, Landing landing)
{
    ::mkdir(to.c_str(), 0755);
    DIR* folder = ::opendir(from.c_str());
    if (!folder)
        throw std::runtime_error("the plain loop cannot list " + from);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (entry->d_type == DT_DIR)
            loopCopyTree(from + "/" + name, to + "/" + name, buffer, landing);
        else
            loopCopyFile(from + "/" + name, to + "/" + name, buffer, landing);
    }
    ::closedir(folder);
}

double loopCopy(const std::string& from, const std::string& to, Landing landing)
{
    std::vector<char> buffer(kChunk);
    const auto start = Clock::now();
    if (fs::is_directory(from))
        loopCopyTree(from, to, buffer, landing);
    else
        loopCopyFile(from, to, buffer, landing);
    return secondsSince(start);
}

// CPU seconds of the calling thread so far.
double threadCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakMemoryMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Reads every file under `path` once, so that no contender pays for bringing
// the source back into the page cache (the big rows push the small files out).
void readThrough(const std::string& file, std::vector<char>& buffer)
{
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    while (::read(in, buffer.data(), buffer.size()) > 0) {
    }
    ::close(in);
}

void warm(const std::string& path)
{
    std::vector<char> buffer(kChunk);
    if (!fs::is_directory(path))
        return readThrough(path, buffer);
    for (const auto& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file())
            readThrough(entry.path().string(), buffer);
}

// In each iteration: the program's copy, the plain loop, the floor (the loop
// landing its files as `landing` says, the program's rule for new files) and
// `cp` of the same data, each into a fresh destination, from a source already
// read once, after the data written before it reached the disk. Whoever goes
// first pays for the space the cleared destinations left behind, so the order
// turns with each iteration (a multiple of four iterations gives each the first
// place as often). "x_loop", "x_floor" and "x_cp" are the program's pace over
// theirs (1 is the same pace).
template <class Copy>
void compare(benchmark::State& state, Copy copy, const std::string& from, const std::string& programTo,
             const std::string& baselineTo, Landing landing, std::int64_t items)
{
    Setup& s = Setup::get();
    constexpr int kContenders = 4;
    double programSeconds = 0, loopSeconds = 0, floorSeconds = 0, cpSeconds = 0;
    double programCpu = 0, loopCpu = 0, floorCpu = 0;
    int turn = 0;
    for (auto _ : state) {
        for (const std::string& output : {programTo, baselineTo + "-loop", baselineTo + "-floor", baselineTo + "-cp"})
            clear(output);
        warm(from);
        bool failed = false;
        for (int step = 0; step < kContenders && !failed; ++step) {
            const int contender = (turn + step) % kContenders;
            ::sync(); // nobody waits for the writeback of another's output
            const auto start = Clock::now();
            const double cpuBefore = threadCpuSeconds();
            if (contender == 0) {
                if (!copy(s)) {
                    state.SkipWithError(s.session->getLatestErrorMessage().c_str());
                    failed = true;
                    continue;
                }
                const double seconds = secondsSince(start);
                state.SetIterationTime(seconds);
                programSeconds += seconds;
                programCpu += threadCpuSeconds() - cpuBefore;
            } else if (contender == 1) {
                loopSeconds += loopCopy(from, baselineTo + "-loop", Landing::InPlace);
                loopCpu += threadCpuSeconds() - cpuBefore;
            } else if (contender == 2) {
                floorSeconds += loopCopy(from, baselineTo + "-floor", landing);
                floorCpu += threadCpuSeconds() - cpuBefore;
            } else {
                failed = !runCp(state, {"cp", "-r", from, baselineTo + "-cp"});
                cpSeconds += secondsSince(start);
            }
        }
        if (failed)
            break;
        ++turn;
    }
    const auto average = [](double seconds) {
        return benchmark::Counter(seconds * 1000, benchmark::Counter::kAvgIterations);
    };
    const auto pace = [&](double seconds) { return programSeconds > 0 ? seconds / programSeconds : 0; };
    state.counters["loop_ms"] = average(loopSeconds);
    state.counters["floor_ms"] = average(floorSeconds);
    state.counters["cp_ms"] = average(cpSeconds);
    state.counters["cpu_ms"] = average(programCpu);
    state.counters["loop_cpu_ms"] = average(loopCpu);
    state.counters["floor_cpu_ms"] = average(floorCpu);
    state.counters["x_loop"] = pace(loopSeconds);
    state.counters["x_floor"] = pace(floorSeconds);
    state.counters["x_cp"] = pace(cpSeconds);
    state.counters["peak_MiB"] = peakMemoryMiB();
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_BigFileFromDevice(benchmark::State& state)
{
    compare(
        state, [](Setup& s) { return s.session->copyFromDevice("/big.bin", s.dir.file("out/big.bin"), 0); },
        Setup::get().device.path("Media/big.bin"), Setup::get().dir.file("out/big.bin"),
        Setup::get().dir.file("out/big-baseline.bin"), Landing::Unnamed, 1);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigFile));
}

void BM_BigFileToDevice(benchmark::State& state)
{
    compare(
        state, [](Setup& s) { return s.session->copyToDevice(s.dir.file("big.bin"), "/big-up.bin", 0); },
        Setup::get().dir.file("big.bin"), Setup::get().device.path("Media/big-up.bin"),
        Setup::get().device.path("Media/big-up-baseline.bin"), Landing::PartialName, 1);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigFile));
}

void BM_SmallFilesFromDevice(benchmark::State& state)
{
    compare(
        state, [](Setup& s) { return s.session->copyItemsFromDevice({"/Small"}, {s.dir.file("out/Small")}); },
        Setup::get().device.path("Media/Small"), Setup::get().dir.file("out/Small"),
        Setup::get().dir.file("out/Small-baseline"), Landing::Unnamed, kSmallFiles);
}

void BM_SmallFilesToDevice(benchmark::State& state)
{
    compare(
        state, [](Setup& s) { return s.session->copyItemsToDevice({s.dir.file("Small")}, {"/SmallUp"}); },
        Setup::get().dir.file("Small"), Setup::get().device.path("Media/SmallUp"),
        Setup::get().device.path("Media/SmallUp-baseline"), Landing::PartialName, kSmallFiles);
}
} // namespace

BENCHMARK(BM_BigFileFromDevice)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
BENCHMARK(BM_BigFileToDevice)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
BENCHMARK(BM_SmallFilesFromDevice)->Unit(benchmark::kMillisecond)->Iterations(8)->UseManualTime();
BENCHMARK(BM_SmallFilesToDevice)->Unit(benchmark::kMillisecond)->Iterations(8)->UseManualTime();

BENCHMARK_MAIN();
