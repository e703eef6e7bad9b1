// Copies through the device session over the libimobiledevice backend to and
// from the test device on the other side of the wire, each beside the same
// bytes pushed through one local socket without the protocol, in the same
// iteration: "ratio" is the protocol's overhead (a real USB link adds to it).
#include "device/iOSDevice.h"

#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "support/ManualDispatcher.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"
#include "support/wire/WireDevice.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kBigFile = std::size_t(256) << 20;
constexpr int kSmallFiles = 2000;
constexpr std::size_t kChunk = 1 << 20;

using Clock = std::chrono::steady_clock;
using Pairs = std::vector<std::pair<std::string, std::string>>;

void fill(const std::string& path, std::size_t size, char seed)
{
    fs::create_directories(fs::path(path).parent_path());
    std::string block(kChunk, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = char(seed + i % 241);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t done = 0; done < size; done += block.size())
        out.write(block.data(), std::streamsize(std::min(block.size(), size - done)));
}

bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool receiveAll(int fd, char* data, std::size_t size)
{
    while (size) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Each source's bytes, read, sent through one unix socket in chunks with a
// length before each, received and written to its destination; the seconds it took.
double pushThroughSocket(const Pairs& files)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        throw std::runtime_error("socketpair failed");
    const auto start = Clock::now();
    std::thread sender([&] {
        std::vector<char> buffer(kChunk);
        for (const auto& file : files) {
            std::ifstream in(file.first, std::ios::binary);
            std::uint64_t length = 0;
            do {
                in.read(buffer.data(), std::streamsize(buffer.size()));
                length = std::uint64_t(in.gcount());
                if (!sendAll(ends[0], reinterpret_cast<const char*>(&length), sizeof length)
                    || !sendAll(ends[0], buffer.data(), length))
                    return;
            } while (length);
        }
    });
    std::vector<char> buffer(kChunk);
    for (const auto& file : files) {
        fs::create_directories(fs::path(file.second).parent_path());
        std::ofstream out(file.second, std::ios::binary | std::ios::trunc);
        std::uint64_t length = 0;
        do {
            if (!receiveAll(ends[1], reinterpret_cast<char*>(&length), sizeof length) || length > buffer.size()
                || !receiveAll(ends[1], buffer.data(), length))
                break;
            out.write(buffer.data(), std::streamsize(length));
        } while (length);
    }
    sender.join();
    ::close(ends[0]);
    ::close(ends[1]);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string smallName(int i)
{
    return std::to_string(i / 100) + "/" + std::to_string(i) + ".txt";
}

// The test device with a big file and a tree of small files, the same data on
// this computer, and a session connected to it over the wire.
struct Setup {
    testsupport::TempDir dir;
    testsupport::ManualDispatcher dispatcher;
    testsupport::SimulatedDeviceFixture device {dir.file("devices")};
    testsupport::WireDevice wire {dir.file("usbmuxd.sock"), device.folder()};
    std::unique_ptr<iOSDevice> session;

    Setup()
    {
        for (const char* where : {"Media/", ""}) {
            const auto base = where[0] ? device.path(where) : dir.file("");
            fill(base + "big.bin", kBigFile, 'b');
            for (int i = 0; i < kSmallFiles; ++i)
                fill(base + "Small/" + smallName(i), 1024 + std::size_t(i % 3072), char('a' + i % 26));
        }
        fs::create_directories(dir.file("out"));
        if (!wire.start())
            throw std::runtime_error("the test device cannot listen");
        ::setenv("USBMUXD_SOCKET_ADDRESS", wire.socketAddress().c_str(), 1);
        session = std::make_unique<iOSDevice>(
            std::make_shared<platform::mobiledevice::LibimobiledeviceManager>(dispatcher), dir.file("out"),
            dir.file("out"), [](iOSDeviceEvent, const std::string&) {}, "en_US");
        session->registerForCallbacks();
        if (!dispatcher.runUntil([&] { return session->isConnected(); }, std::chrono::seconds(60)))
            throw std::runtime_error("the session did not connect: " + session->getLatestErrorMessage());
    }

    static Setup& get()
    {
        static Setup setup;
        return setup;
    }

    Pairs smallFiles(const std::string& fromBase, const std::string& toBase) const
    {
        Pairs pairs;
        for (int i = 0; i < kSmallFiles; ++i)
            pairs.emplace_back(fromBase + smallName(i), toBase + smallName(i));
        return pairs;
    }
};

void clear(const std::string& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Times `copy` through the session and `files` through one socket in each
// iteration, and reports both and their ratio.
template <class Copy>
void compare(benchmark::State& state, Copy copy, const Pairs& files, const std::vector<std::string>& outputs,
             std::int64_t items)
{
    Setup& s = Setup::get();
    double wireSeconds = 0, socketSeconds = 0;
    for (auto _ : state) {
        for (const auto& output : outputs)
            clear(output);
        const auto start = Clock::now();
        if (!copy(s)) {
            state.SkipWithError(s.session->getLatestErrorMessage().c_str());
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        wireSeconds += seconds;
        socketSeconds += pushThroughSocket(files);
    }
    state.counters["socket_ms"] = benchmark::Counter(socketSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = socketSeconds > 0 ? wireSeconds / socketSeconds : 0;
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_WireBigFileFromDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    compare(
        state, [](Setup& s) { return s.session->copyFromDevice("/big.bin", s.dir.file("out/big.bin"), 0); },
        {{s.device.path("Media/big.bin"), s.dir.file("out/big-socket.bin")}}, {}, 1);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigFile));
}

void BM_WireBigFileToDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    compare(
        state, [](Setup& s) { return s.session->copyToDevice(s.dir.file("big.bin"), "/big-up.bin", 0); },
        {{s.dir.file("big.bin"), s.device.path("Media/big-socket.bin")}}, {}, 1);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigFile));
}

void BM_WireSmallFilesFromDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    compare(
        state,
        [](Setup& s) { return s.session->copyItemsFromDevice({"/Small"}, {s.dir.file("out/Small")}); },
        s.smallFiles(s.device.path("Media/Small/"), s.dir.file("out/Small-socket/")),
        {s.dir.file("out/Small"), s.dir.file("out/Small-socket")}, kSmallFiles);
}

void BM_WireSmallFilesToDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    compare(
        state, [](Setup& s) { return s.session->copyItemsToDevice({s.dir.file("Small")}, {"/SmallUp"}); },
        s.smallFiles(s.dir.file("Small/"), s.device.path("Media/SmallUp-socket/")),
        {s.device.path("Media/SmallUp"), s.device.path("Media/SmallUp-socket")}, kSmallFiles);
}
} // namespace

BENCHMARK(BM_WireBigFileFromDevice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_WireBigFileToDevice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_WireSmallFilesFromDevice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_WireSmallFilesToDevice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

BENCHMARK_MAIN();
