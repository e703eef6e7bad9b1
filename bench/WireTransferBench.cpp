// Copies through the device session over the libimobiledevice backend to and
// from the test device on the other side of the wire, each beside the same
// bytes pushed through one local socket without the protocol, in the same
// iteration: "ratio" is the protocol's overhead (a real USB link adds to it).
// Each row has an "_Ifuse" peer: the same copy by `cp` on an ifuse mount of
// the same device. Both count the device's requests per file ("rt_*"), and
// the CPU time of the side that asks (this thread, or ifuse and cp).
// "round_trips_ms" is the floor of a protocol that waits for each answer: as
// many bare 16-byte requests and answers as the copy made, between two
// threads over one local socket.
// The small-file rows run with the device answering each request at once,
// after 0.25 ms and after 1 ms (the argument, in microseconds), as a device
// does over USB; the peer's row sees the same device. "answer_wait_ms" is
// what a copy asking one thing at a time would wait for those answers alone.
// "connections" counts the connections to the device a copy opened.
#include "RunTimes.h"

#include "device/iOSDevice.h"

#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "support/ManualDispatcher.h"
#include "support/Programs.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"
#include "support/wire/WireDevice.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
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

// Runs `peer` on another thread with one end of a unix socket pair and `self`
// here with the other; the seconds both took. A side that ends shuts its end,
// so that the other never waits for what will not come.
double timeOverSocketPair(const std::function<void(int)>& peer, const std::function<void(int)>& self)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        throw std::runtime_error("socketpair failed");
    const auto start = Clock::now();
    std::thread other([&] {
        peer(ends[0]);
        ::shutdown(ends[0], SHUT_RDWR);
    });
    self(ends[1]);
    ::shutdown(ends[1], SHUT_RDWR);
    other.join();
    ::close(ends[0]);
    ::close(ends[1]);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each source's bytes, read, sent through one unix socket in chunks with a
// length before each, received and written to its destination; the seconds it took.
double pushThroughSocket(const Pairs& files)
{
    const auto send = [&](int socket) {
        std::vector<char> buffer(kChunk);
        for (const auto& file : files) {
            std::ifstream in(file.first, std::ios::binary);
            std::uint64_t length = 0;
            do {
                in.read(buffer.data(), std::streamsize(buffer.size()));
                length = std::uint64_t(in.gcount());
                if (!sendAll(socket, reinterpret_cast<const char*>(&length), sizeof length) ||
                    !sendAll(socket, buffer.data(), length))
                    return;
            } while (length);
        }
    };
    const auto receive = [&](int socket) {
        std::vector<char> buffer(kChunk);
        for (const auto& file : files) {
            fs::create_directories(fs::path(file.second).parent_path());
            std::ofstream out(file.second, std::ios::binary | std::ios::trunc);
            std::uint64_t length = 0;
            do {
                if (!receiveAll(socket, reinterpret_cast<char*>(&length), sizeof length) || length > buffer.size() ||
                    !receiveAll(socket, buffer.data(), length))
                    return;
                out.write(buffer.data(), std::streamsize(length));
            } while (length);
        }
    };
    return timeOverSocketPair(send, receive);
}

// `count` requests of 16 bytes, each answered by another thread before the
// next is sent, over one unix socket; the seconds it took.
double bareRoundTrips(std::int64_t count)
{
    const auto answer = [count](int socket) {
        char message[16];
        for (std::int64_t i = 0; i < count; ++i)
            if (!receiveAll(socket, message, sizeof message) || !sendAll(socket, message, sizeof message))
                return;
    };
    const auto ask = [count](int socket) {
        char message[16] = {};
        for (std::int64_t i = 0; i < count; ++i)
            if (!sendAll(socket, message, sizeof message) || !receiveAll(socket, message, sizeof message))
                return;
    };
    return timeOverSocketPair(answer, ask);
}

std::string smallName(int i)
{
    return std::to_string(i / 100) + "/" + std::to_string(i) + ".txt";
}

double secondsOf(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

double peakMemoryMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The CPU seconds and the peak memory of another process, from /proc.
double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

double processPeakMiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The test device with a big file and a tree of small files, the same data on
// this computer, and a session connected to it over the wire.
struct Setup {
    testsupport::TempDir dir;
    testsupport::ManualDispatcher dispatcher;
    testsupport::SimulatedDeviceFixture device{dir.file("devices")};
    testsupport::WireDevice wire{dir.file("usbmuxd.sock"), device.folder()};
    std::unique_ptr<iOSDevice> session;
    const std::string mountPoint = dir.file("mount");
    // ifuse serving the mount in the foreground; why there is none.
    pid_t ifuse = -1;
    std::optional<std::string> noMount;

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

    ~Setup()
    {
        if (ifuse <= 0)
            return;
        testsupport::runProgram({"fusermount", "-u", "-z", mountPoint});
        ::kill(ifuse, SIGTERM);
        ::waitpid(ifuse, nullptr, 0);
    }

    static Setup& get()
    {
        static Setup setup;
        return setup;
    }

    // Mounts the device with ifuse once; the reason when this machine cannot.
    const std::optional<std::string>& mount()
    {
        if (ifuse > 0 || noMount)
            return noMount;
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return noMount = "FUSE is not available here: /dev/fuse is missing or not usable";
        for (const char* program : {"ifuse", "fusermount", "cp"})
            if (!testsupport::onPath(program))
                return noMount = std::string(program) + " is not installed";
        fs::create_directories(mountPoint);
        struct stat below {};
        ::stat(dir.file("").c_str(), &below);
        ifuse = testsupport::spawnProgram({"ifuse", mountPoint, "-u", device.udid(), "-f"});
        // Mounted once the folder is another file system's root; a bound on a hang.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        for (struct stat st{}; Clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            if (ifuse <= 0 || ::waitpid(ifuse, nullptr, WNOHANG) == ifuse) {
                ifuse = -1;
                return noMount = "ifuse could not mount the device (FUSE refused here?)";
            }
            if (::stat(mountPoint.c_str(), &st) == 0 && st.st_dev != below.st_dev)
                return noMount;
        }
        return noMount = "ifuse did not mount the device within 60 s";
    }

    std::string inMount(const std::string& relative) const { return mountPoint + "/" + relative; }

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

// The device's requests of the last copy.
std::int64_t requestsMade(const Setup& s)
{
    std::int64_t total = 0;
    for (const auto& entry : s.wire.afcRequestCounts())
        total += std::int64_t(entry.second);
    return total;
}

// The device's requests of the last copy, per file copied.
void reportRequests(benchmark::State& state, const Setup& s, std::int64_t files)
{
    for (const auto& [name, count] : s.wire.afcRequestCounts())
        state.counters["rt_" + name] = double(count) / double(files);
    state.counters["rt_per_file"] = double(requestsMade(s)) / double(files);
}

// Times `copy` in each iteration and `files` through one socket, and reports
// both, their ratio, the device's requests per file and the asking side's CPU.
// `copy` answers its CPU seconds, or nothing with the reason in `error`.
// The device answers each file request `delay` after it arrived, for as long as it lives.
class AnswerDelay {
public:
    AnswerDelay(Setup& s, std::chrono::microseconds delay) : m_setup(s)
    {
        m_setup.wire.updateFaults([delay](testsupport::WireDevice::Faults& faults) { faults.answerDelay = delay; });
    }
    ~AnswerDelay()
    {
        m_setup.wire.updateFaults([](testsupport::WireDevice::Faults& faults) { faults.answerDelay = {}; });
    }
    AnswerDelay(const AnswerDelay&) = delete;
    AnswerDelay& operator=(const AnswerDelay&) = delete;

private:
    Setup& m_setup;
};

// The answer delay of a small-file row, its argument.
std::chrono::microseconds delayOf(const benchmark::State& state)
{
    return std::chrono::microseconds(state.range(0));
}

// `clearMount`, when given, removes what the last copy left on the ifuse mount
// (untimed, and answered at once); false when it cannot.
template <class Copy>
void compare(benchmark::State& state, Copy copy, const Pairs& files, const std::vector<std::string>& outputs,
             std::int64_t items, std::chrono::microseconds delay = {},
             const std::function<bool(Setup&)>& clearMount = {})
{
    Setup& s = Setup::get();
    double copySeconds = 0, socketSeconds = 0, cpuSeconds = 0, roundTripSeconds = 0, waitSeconds = 0;
    std::size_t connections = 0;
    bench::RunTimes runs(state, true);
    for (auto _ : state) {
        for (const auto& output : outputs)
            clear(output);
        if (clearMount && !clearMount(s)) {
            state.SkipWithError("rm on the mount failed");
            return;
        }
        s.wire.clearAfcRequestCounts();
        const auto start = Clock::now();
        std::string error;
        std::optional<double> cpu;
        const std::size_t connectionsBefore = s.wire.deviceConnectionCount();
        {
            const AnswerDelay answering(s, delay);
            cpu = copy(s, error);
        }
        connections += s.wire.deviceConnectionCount() - connectionsBefore;
        if (!cpu) {
            state.SkipWithError(error.c_str());
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        runs.add(seconds);
        copySeconds += seconds;
        cpuSeconds += *cpu;
        socketSeconds += pushThroughSocket(files);
        roundTripSeconds += bareRoundTrips(requestsMade(s));
        waitSeconds += double(requestsMade(s)) * std::chrono::duration<double>(delay).count();
    }
    state.counters["socket_ms"] = benchmark::Counter(socketSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["round_trips_ms"] = benchmark::Counter(roundTripSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["connections"] = benchmark::Counter(double(connections), benchmark::Counter::kAvgIterations);
    state.counters["answer_wait_ms"] = benchmark::Counter(waitSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = socketSeconds > 0 ? copySeconds / socketSeconds : 0;
    state.counters["peak_MiB"] = peakMemoryMiB();
    reportRequests(state, s, items);
    state.SetItemsProcessed(state.iterations() * items);
}

// A copy through the session; its CPU is this thread's.
template <class Copy>
void compareSession(benchmark::State& state, Copy copy, const Pairs& files, const std::vector<std::string>& outputs,
                    std::int64_t items, std::chrono::microseconds delay = {})
{
    compare(
        state,
        [&](Setup& s, std::string& error) -> std::optional<double> {
            const double before = cpuSeconds(RUSAGE_THREAD);
            if (!copy(s)) {
                error = s.session->getLatestErrorMessage();
                return std::nullopt;
            }
            return cpuSeconds(RUSAGE_THREAD) - before;
        },
        files, outputs, items, delay);
}

// The same copy by `cp` on the ifuse mount; its CPU is ifuse's and cp's.
// `leftovers` on the mount are removed before each copy, untimed, through the
// mount so that its caches stay true.
void compareIfuse(benchmark::State& state, std::vector<std::string> command, const Pairs& files,
                  const std::vector<std::string>& outputs, std::vector<std::string> leftovers, std::int64_t items,
                  std::chrono::microseconds delay = {})
{
    Setup& s = Setup::get();
    if (const auto& reason = s.mount()) {
        state.SkipWithError(("no ifuse peer: " + *reason).c_str());
        return;
    }
    compare(
        state,
        [&](Setup& s, std::string& error) -> std::optional<double> {
            const double before = processCpuSeconds(s.ifuse) + cpuSeconds(RUSAGE_CHILDREN);
            if (!testsupport::runProgram(command)) {
                error = "cp on the ifuse mount failed";
                return std::nullopt;
            }
            return processCpuSeconds(s.ifuse) + cpuSeconds(RUSAGE_CHILDREN) - before;
        },
        files, outputs, items, delay,
        [&](Setup& s) {
            return std::all_of(leftovers.begin(), leftovers.end(), [&](const std::string& leftover) {
                return testsupport::runProgram({"rm", "-rf", s.inMount(leftover)});
            });
        });
    state.counters["ifuse_peak_MiB"] = processPeakMiB(s.ifuse);
}

void BM_WireBigFileFromDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    compareSession(
        state, [](Setup& s) { return s.session->copyFromDevice("/big.bin", s.dir.file("out/big.bin"), 0); },
        {{s.device.path("Media/big.bin"), s.dir.file("out/big-socket.bin")}}, {}, 1);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigFile));
}

void BM_WireBigFileFromDevice_Ifuse(benchmark::State& state)
{
    Setup& s = Setup::get();
    compareIfuse(state, {"cp", s.inMount("big.bin"), s.dir.file("out/big-ifuse.bin")},
                 {{s.device.path("Media/big.bin"), s.dir.file("out/big-socket.bin")}},
                 {s.dir.file("out/big-ifuse.bin")}, {}, 1);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigFile));
}

void BM_WireBigFileToDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    compareSession(
        state, [](Setup& s) { return s.session->copyToDevice(s.dir.file("big.bin"), "/big-up.bin", 0); },
        {{s.dir.file("big.bin"), s.device.path("Media/big-socket.bin")}}, {}, 1);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigFile));
}

void BM_WireBigFileToDevice_Ifuse(benchmark::State& state)
{
    Setup& s = Setup::get();
    compareIfuse(state, {"cp", s.dir.file("big.bin"), s.inMount("big-up-ifuse.bin")},
                 {{s.dir.file("big.bin"), s.device.path("Media/big-socket.bin")}}, {}, {"big-up-ifuse.bin"}, 1);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigFile));
}

void BM_WireSmallFilesFromDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    compareSession(
        state, [](Setup& s) { return s.session->copyItemsFromDevice({"/Small"}, {s.dir.file("out/Small")}); },
        s.smallFiles(s.device.path("Media/Small/"), s.dir.file("out/Small-socket/")),
        {s.dir.file("out/Small"), s.dir.file("out/Small-socket")}, kSmallFiles, delayOf(state));
}

void BM_WireSmallFilesFromDevice_Ifuse(benchmark::State& state)
{
    Setup& s = Setup::get();
    compareIfuse(state, {"cp", "-r", s.inMount("Small"), s.dir.file("out/Small-ifuse")},
                 s.smallFiles(s.device.path("Media/Small/"), s.dir.file("out/Small-socket/")),
                 {s.dir.file("out/Small-ifuse"), s.dir.file("out/Small-socket")}, {}, kSmallFiles, delayOf(state));
}

void BM_WireSmallFilesToDevice(benchmark::State& state)
{
    Setup& s = Setup::get();
    compareSession(
        state, [](Setup& s) { return s.session->copyItemsToDevice({s.dir.file("Small")}, {"/SmallUp"}); },
        s.smallFiles(s.dir.file("Small/"), s.device.path("Media/SmallUp-socket/")),
        {s.device.path("Media/SmallUp"), s.device.path("Media/SmallUp-socket")}, kSmallFiles, delayOf(state));
}

void BM_WireSmallFilesToDevice_Ifuse(benchmark::State& state)
{
    Setup& s = Setup::get();
    compareIfuse(state, {"cp", "-r", s.dir.file("Small"), s.inMount("SmallUp-ifuse")},
                 s.smallFiles(s.dir.file("Small/"), s.device.path("Media/SmallUp-socket/")),
                 {s.device.path("Media/SmallUp-socket")}, {"SmallUp-ifuse"}, kSmallFiles, delayOf(state));
}

void BM_WireRemoveLargeFolder(benchmark::State& state)
{
    Setup& s = Setup::get();
    double seconds = 0;
    bench::RunTimes runs(state, true);
    for (auto _ : state) {
        fs::create_directories(s.device.path("Media/Large"));
        for (int i = 0; i < 50000; ++i)
            std::ofstream(s.device.path("Media/Large/entry-" + std::to_string(i)));
        s.wire.clearAfcRequestCounts();
        const auto start = Clock::now();
        if (!s.session->deleteItems({"/Large"})) {
            state.SkipWithError(s.session->getLatestErrorMessage().c_str());
            return;
        }
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        runs.add(took);
        seconds += took;
    }
    state.counters["us_per_entry"] = benchmark::Counter(seconds * 1e6 / 50000, benchmark::Counter::kAvgIterations);
    reportRequests(state, s, 50000);
}
} // namespace

BENCHMARK(BM_WireRemoveLargeFolder)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
// Each program row is followed by its peer, so that both see the same load.
BENCHMARK(BM_WireBigFileFromDevice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_WireBigFileFromDevice_Ifuse)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_WireBigFileToDevice)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_WireBigFileToDevice_Ifuse)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
// The small-file rows at each answer delay, in microseconds.
#define SMALL_FILE_ROW(row)                                                                                            \
    BENCHMARK(row)->Arg(0)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime()
SMALL_FILE_ROW(BM_WireSmallFilesFromDevice);
SMALL_FILE_ROW(BM_WireSmallFilesFromDevice_Ifuse);
SMALL_FILE_ROW(BM_WireSmallFilesToDevice);
SMALL_FILE_ROW(BM_WireSmallFilesToDevice_Ifuse);

BENCHMARK_MAIN();
