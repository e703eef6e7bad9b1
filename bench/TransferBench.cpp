// Copies between this computer and the simulated device through the device
// session, each beside `cp` of the same data in the same run.
#include "device/iOSDevice.h"

#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"
#include "support/ManualDispatcher.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

extern char** environ;

namespace {
constexpr std::size_t kBigFile = std::size_t(1) << 30;
constexpr int kSmallFiles = 10000;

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

// Whether the command ran and exited with status 0.
bool run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A timed `cp`: one that fails fails the benchmark rather than timing nothing.
bool runCp(benchmark::State& state, std::vector<std::string> args)
{
    if (run(std::move(args)))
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
        if (!run({"cp", "-r", device.path("Media/Small"), dir.file("Small")}) ||
            !run({"cp", device.path("Media/big.bin"), dir.file("big.bin")}))
            throw std::runtime_error("cp could not copy the data to this computer");
        fs::create_directories(dir.file("out"));
        manager = std::make_shared<platform::mobiledevice::SimulatedDeviceManager>(dir.file("devices"), dispatcher);
        session = std::make_unique<iOSDevice>(manager, dir.file("out"), dir.file("out"),
                                              [](iOSDeviceEvent, const std::string&) {}, "en_US");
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

void BM_BigFileFromDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state) {
        if (!s.session->copyFromDevice("/big.bin", s.dir.file("out/big.bin"), 0)) {
            state.SkipWithError(s.session->getLatestErrorMessage().c_str());
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFile));
}

void BM_BigFileFromDevice_cp(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state)
        if (!runCp(state, {"cp", s.device.path("Media/big.bin"), s.dir.file("out/big-cp.bin")}))
            break;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFile));
}

void BM_BigFileToDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state) {
        if (!s.session->copyToDevice(s.dir.file("big.bin"), "/big-up.bin", 0)) {
            state.SkipWithError(s.session->getLatestErrorMessage().c_str());
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFile));
}

void BM_BigFileToDevice_cp(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state)
        if (!runCp(state, {"cp", s.dir.file("big.bin"), s.device.path("Media/big-up-cp.bin")}))
            break;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFile));
}

void BM_SmallFilesFromDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state) {
        state.PauseTiming();
        clear(s.dir.file("out/Small"));
        state.ResumeTiming();
        if (!s.session->copyItemsFromDevice({"/Small"}, {s.dir.file("out/Small")})) {
            state.SkipWithError(s.session->getLatestErrorMessage().c_str());
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallFiles);
}

void BM_SmallFilesFromDevice_cp(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state) {
        state.PauseTiming();
        clear(s.dir.file("out/Small-cp"));
        state.ResumeTiming();
        if (!runCp(state, {"cp", "-r", s.device.path("Media/Small"), s.dir.file("out/Small-cp")}))
            break;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallFiles);
}

void BM_SmallFilesToDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state) {
        state.PauseTiming();
        clear(s.device.path("Media/SmallUp"));
        state.ResumeTiming();
        if (!s.session->copyItemsToDevice({s.dir.file("Small")}, {"/SmallUp"})) {
            state.SkipWithError(s.session->getLatestErrorMessage().c_str());
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallFiles);
}

void BM_SmallFilesToDevice_cp(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state) {
        state.PauseTiming();
        clear(s.device.path("Media/SmallUp-cp"));
        state.ResumeTiming();
        if (!runCp(state, {"cp", "-r", s.dir.file("Small"), s.device.path("Media/SmallUp-cp")}))
            break;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallFiles);
}
} // namespace

BENCHMARK(BM_BigFileFromDevice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BigFileFromDevice_cp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BigFileToDevice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BigFileToDevice_cp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SmallFilesFromDevice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SmallFilesFromDevice_cp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SmallFilesToDevice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SmallFilesToDevice_cp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
