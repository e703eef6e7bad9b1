// A batch of many small files copied on several connections at once shows and
// leaves what the same batch copied one file after another does: the same
// progress, the same first failure, the same files after Stop, no partial names.
#include "SessionFixture.h"
#include "TransferFiles.h"

#include "device/PathFunctions.h"
#include "device/TransferLanes.h"

#include "platform/mobiledevice/GuardedAfcConnection.h"
#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "platform/mobiledevice/simulated/SimulatedFaultSettings.h"
#include "support/HangBound.h"
#include "support/SilentAfc.h"
#include "support/wire/WireDevice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using platform::mobiledevice::AfcFileHandle;
using platform::mobiledevice::AfcOpenMode;
using platform::mobiledevice::GuardedAfcConnection;
using platform::mobiledevice::SimulatedFaultSettings;
using testsupport::SilentAfc;
using testsupport::TempDir;

namespace fs = std::filesystem;

namespace {
using namespace transferfiles;

enum class Backend { Simulated, Wire };
enum class Direction { FromDevice, ToDevice };
enum class Ending { Complete, ReadFails, Stopped, SkipsSources };

// Enough small files to take several connections, in two folders, the first
// large enough to be measured on them too, with one file too large for them.
std::map<std::string, std::string> treeFiles()
{
    std::map<std::string, std::string> files;
    for (const auto& [folder, count] : {std::pair{"a", 70}, std::pair{"b", 10}})
        for (int i = 0; i < count; ++i)
            files[std::string(folder) + "/f" + std::to_string(i)] = pattern(100 + std::size_t(i) * 97,
                                                                            char(folder[0] + i));
    files["a/large"] = pattern(MiB + 7, 'L');
    return files;
}

// Every file under `root`, by path below it; partial and work names included.
std::map<std::string, std::string> filesUnder(const std::string& root)
{
    std::map<std::string, std::string> found;
    if (!fs::exists(root))
        return found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            found[fs::relative(entry.path(), root).string()] = TempDir::read(entry.path().string());
    return found;
}

struct Outcome {
    bool copied = false;
    int code = 0;
    std::string error;
    std::vector<std::pair<std::string, std::string>> progress; // percentage and progress line
    std::map<std::string, std::string> files;                  // what the destination holds
    std::size_t threads = 0;                                   // the most in this process at a progress
};

std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

struct LanesSession : SessionFixture {
    std::optional<testsupport::WireDevice> wire;

    explicit LanesSession(Backend backend)
    {
        const std::map<std::string, std::string> files = treeFiles();
        for (const auto& [name, content] : files) {
            device.writeFile("Media/Tree/" + name, content);
            dir.write("Tree/" + name, content);
        }
        if (backend == Backend::Simulated) {
            start();
            return;
        }
        wire.emplace(dir.file("usbmuxd.sock"), device.folder());
        if (!wire->start())
            throw std::runtime_error("the test device cannot listen");
        ::setenv("USBMUXD_SOCKET_ADDRESS", wire->socketAddress().c_str(), 1);
        startWith(std::make_shared<platform::mobiledevice::LibimobiledeviceManager>(dispatcher));
        if (!dispatcher.runUntil([&] { return session->isConnected(); }))
            throw std::runtime_error("the session did not connect over the wire");
        // Each request answered a millisecond late, as over USB.
        wire->updateFaults(
            [](testsupport::WireDevice::Faults& faults) { faults.answerDelay = std::chrono::milliseconds(1); });
    }

    ~LanesSession()
    {
        session.reset();
        if (wire)
            wire->stop();
    }

    // A file the copy meets well after its first files (the several
    // connections open once the first answers came): the 40th small one in
    // the order the source's folders list their entries, as the copy walks it.
    std::string failingFile(bool down) const
    {
        const std::string root = down ? media("Tree") : dir.file("Tree");
        std::vector<std::string> order;
        for (const auto& folder : fs::directory_iterator(root))
            for (const auto& file : fs::directory_iterator(folder.path()))
                if (file.path().filename() != "large")
                    order.push_back(fs::relative(file.path(), root).string());
        return order.at(40);
    }

    // FIFOs and sockets among the files to upload, as agents and tools leave
    // in home and project folders, and a folder of nothing else, whose entries
    // the lanes take one right after another; none of them is copied.
    void addNonRegularSources()
    {
        std::vector<std::string> fifos{"a/pipe"};
        for (int i = 0; i < 10; ++i)
            fifos.push_back("c/pipe" + std::to_string(i));
        fs::create_directories(dir.file("Tree/c"));
        for (const std::string& name : fifos)
            if (::mkfifo(dir.file("Tree/" + name).c_str(), 0600) != 0)
                throw std::runtime_error("cannot make a FIFO");
        for (const char* name : {"a/agent.sock", "c/agent.sock"})
            if (!makeSocketFile(dir.file("Tree/" + std::string(name))))
                throw std::runtime_error("cannot make a socket");
    }

    // The message of an upload of the tree that skipped what addNonRegularSources
    // made: their number, and the first the walk meets.
    std::string skippedMessage() const
    {
        std::string first;
        std::size_t count = 0;
        for (const auto& folder : fs::directory_iterator(dir.file("Tree")))
            for (const auto& file : fs::directory_iterator(folder.path()))
                if (!file.is_regular_file() && count++ == 0)
                    first = file.path().string();
        return "Error, " + std::to_string(count) +
               " items are neither files nor folders and were not copied, among them (" + first + ").";
    }

    // The batch copied into `run`'s own destination, on several connections or not.
    Outcome copy(Direction direction, Ending ending, bool severalAtOnce, const std::string& run)
    {
        if (!severalAtOnce)
            session->setSlowAnswer(std::chrono::hours(1));
        else if (!wire)
            session->setSlowAnswer(std::chrono::microseconds(0));
        else
            session->setSlowAnswer(std::chrono::microseconds(200)); // the session's own, which the delay passes
        const bool down = direction == Direction::FromDevice;
        const std::string destination = down ? dir.file(run) : "/" + run;
        SimulatedFaultSettings faults;
        if (ending == Ending::ReadFails) {
            const std::string failing = failingFile(down);
            if (down)
                faults.readError = {{"/Tree/" + failing, 0}};
            else
                faults.writeError = {{partialDevicePath(destination + "/" + failing, "*"), 0}};
        }
        device.writeFaults(faults);
        Outcome outcome;
        clearEvents();
        onEvent = [&](const Event& e) {
            if (e.event != iOSDeviceEventProgress)
                return;
            outcome.threads = std::max(outcome.threads, threadCount());
            if (ending == Ending::Stopped && eventsOf(iOSDeviceEventProgress).size() == 50)
                session->stopCopying();
        };
        outcome.copied = down ? session->copyItemsFromDevice({"/Tree"}, {destination})
                              : session->copyItemsToDevice({dir.file("Tree")}, {destination});
        onEvent = nullptr;
        device.writeFaults({});
        outcome.code = session->getLatestErrorCode();
        // The same for both runs, which write to places of their own.
        outcome.error = session->getLatestErrorMessage();
        for (std::size_t at; (at = outcome.error.find(destination)) != std::string::npos;)
            outcome.error.replace(at, destination.size(), "<destination>");
        for (const auto& e : eventsOf(iOSDeviceEventProgress))
            outcome.progress.emplace_back(e.text, e.progressLine);
        outcome.files = filesUnder(down ? destination : media(run));
        return outcome;
    }
};

struct Case {
    Backend backend;
    Direction direction;
    Ending ending;
};

std::string nameOf(const Case& c)
{
    return std::string(c.backend == Backend::Simulated ? "Simulated" : "Wire") +
           (c.direction == Direction::FromDevice ? "FromDevice" : "ToDevice") +
           (c.ending == Ending::Complete    ? "Complete"
            : c.ending == Ending::ReadFails ? "WithAFailingFile"
            : c.ending == Ending::Stopped   ? "Stopped"
                                            : "SkippingWhatIsNeitherFileNorFolder");
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return nameOf(info.param);
}

[[maybe_unused]] void PrintTo(const Case& c, std::ostream* out)
{
    *out << nameOf(c);
}

class TransferLanesTest : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(TransferLanesTest, SeveralConnectionsShowAndLeaveWhatOneAtATimeDoes)
{
    const Case c = GetParam();
    LanesSession f(c.backend);
    if (c.ending == Ending::SkipsSources)
        f.addNonRegularSources();
    const Outcome one = f.copy(c.direction, c.ending, false, "one");
    const Outcome several = f.copy(c.direction, c.ending, true, "several");

    // The batch did run on further connections, each with a thread of its own.
    EXPECT_GE(several.threads, one.threads + 8);
    EXPECT_EQ(several.copied, c.ending == Ending::Complete);
    EXPECT_EQ(several.copied, one.copied);
    EXPECT_EQ(several.code, one.code);
    EXPECT_EQ(several.error, one.error);
    EXPECT_EQ(several.progress, one.progress);
    EXPECT_EQ(several.files, one.files);
    // Every file present is whole and under its own name; the ending decides which.
    const auto sources = treeFiles();
    for (const auto& [name, content] : several.files) {
        const auto source = sources.find(name);
        ASSERT_NE(source, sources.end()) << name << " is not a file of the batch";
        EXPECT_EQ(content, source->second) << name;
    }
    if (c.ending == Ending::Complete || c.ending == Ending::SkipsSources)
        EXPECT_EQ(several.files.size(), sources.size());
    else
        EXPECT_LT(several.files.size(), sources.size());
    if (c.ending == Ending::ReadFails) {
        EXPECT_NE(several.error.find(f.failingFile(c.direction == Direction::FromDevice)), std::string::npos)
            << several.error;
    }
    if (c.ending == Ending::Stopped) {
        EXPECT_EQ(several.error, "");
    }
    // Named in the order of the walk, as one file after another does.
    if (c.ending == Ending::SkipsSources) {
        EXPECT_EQ(several.error, f.skippedMessage());
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, TransferLanesTest,
                         testing::Values(Case{Backend::Simulated, Direction::FromDevice, Ending::Complete},
                                         Case{Backend::Simulated, Direction::ToDevice, Ending::Complete},
                                         Case{Backend::Simulated, Direction::FromDevice, Ending::ReadFails},
                                         Case{Backend::Simulated, Direction::ToDevice, Ending::ReadFails},
                                         Case{Backend::Simulated, Direction::FromDevice, Ending::Stopped},
                                         Case{Backend::Simulated, Direction::ToDevice, Ending::Stopped},
                                         Case{Backend::Simulated, Direction::ToDevice, Ending::SkipsSources},
                                         Case{Backend::Wire, Direction::FromDevice, Ending::Complete},
                                         Case{Backend::Wire, Direction::ToDevice, Ending::Complete},
                                         Case{Backend::Wire, Direction::FromDevice, Ending::ReadFails},
                                         Case{Backend::Wire, Direction::ToDevice, Ending::ReadFails},
                                         Case{Backend::Wire, Direction::FromDevice, Ending::Stopped},
                                         Case{Backend::Wire, Direction::ToDevice, Ending::Stopped}),
                         caseName);

// A device that stops answering ends a copy on several connections within one
// answer bound, as one file after another: once a lane gives the device up,
// a file let go from its turn to remove its work file does not wait the
// bound out again on its own connection.
TEST(TransferLanesOfASilentDevice, OneGiveUpEndsEveryLane)
{
    const auto device = std::make_shared<SilentAfc::Device>();
    device->silent = false;
    const auto connection = [&] {
        return std::make_shared<GuardedAfcConnection>(std::make_shared<SilentAfc>(device), std::chrono::seconds(1));
    };
    const std::vector<std::shared_ptr<GuardedAfcConnection>> connections{connection(), connection()};
    TransferLanes lanes(connections);
    // The first file meets the silence once the second, written and closed, waits at its turn.
    ASSERT_TRUE(lanes.add([&](TransferLanes::Connection& lane) {
        if (!testsupport::pollUntil([&] { return device->answered == 2; }))
            return false;
        device->silent = true;
        const char byte = 'x';
        std::size_t done = 0;
        return lane.writeFile(1, &byte, 1, done);
    }));
    std::atomic<bool> removed{true};
    ASSERT_TRUE(lanes.add([&](TransferLanes::Connection& lane) {
        AfcFileHandle handle = 0;
        if (!lane.openFile("/.partial", AfcOpenMode::WriteOnly, handle))
            return false;
        if (lane.closeFile(handle))
            return true;
        removed = lane.removePath("/.partial");
        return false;
    }));
    EXPECT_FALSE(lanes.settle());
    EXPECT_FALSE(removed);
    // The device was given up once: the work file's removal failed at once.
    EXPECT_EQ(device->unanswered, 1);
    EXPECT_EQ(std::count_if(connections.begin(), connections.end(),
                            [](const auto& connection) { return connection->stoppedAnswering(); }),
              1);
}

// Over the wire: a device that stops answering while an upload runs on
// several connections fails the copy with the cause, once the (shortened)
// answer bound has passed on the lanes, and the next upload into the folders
// removes the work files the lanes could not.
TEST(TransferLanesOfASilentDevice, AnUploadOverTheWireEndsWithTheCause)
{
    LanesSession f(Backend::Wire);
    f.session->setSlowAnswer(std::chrono::microseconds(200));
    f.session->setAnswerBound(std::chrono::seconds(3));
    const std::size_t threadsBefore = threadCount();
    std::size_t threads = 0;
    f.onEvent = [&](const SessionFixture::Event& e) {
        if (e.event != iOSDeviceEventProgress || f.eventsOf(iOSDeviceEventProgress).size() != 50)
            return;
        threads = threadCount();
        f.wire->updateFaults([](testsupport::WireDevice::Faults& faults) { faults.stallFileRequests = true; });
    };
    std::atomic<bool> done{false};
    bool copied = true;
    std::thread worker([&] {
        copied = f.session->copyItemsToDevice({f.dir.file("Tree")}, {"/Up"});
        done = true;
    });
    const bool ended = testsupport::pollUntil([&] { return done.load(); });
    if (!ended)
        f.session->stopCopying();
    worker.join();
    f.onEvent = nullptr;
    EXPECT_TRUE(ended);
    EXPECT_FALSE(copied);
    EXPECT_GE(threads, threadsBefore + 8);
    EXPECT_GE(f.wire->stalledConnectionCount(), 1u);
    // A file of the upload, and the cause.
    const std::string error = f.session->getLatestErrorMessage();
    EXPECT_NE(error.find(" (/Up/"), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with(std::string(").\n\n") + kDeviceGone)) << error;

    f.wire->updateFaults([](testsupport::WireDevice::Faults& faults) { faults.stallFileRequests = false; });
    f.dir.write("Late/a/late.txt", "late");
    f.dir.write("Late/b/late.txt", "late");
    ASSERT_TRUE(f.session->copyItemsToDevice({f.dir.file("Late")}, {"/Up"})) << f.session->getLatestErrorMessage();
    for (const char* folder : {"Up/a", "Up/b"}) {
        EXPECT_EQ(TempDir::read(f.media(folder) + "/late.txt"), "late") << folder;
        EXPECT_EQ(leftovers(f.media(folder)), 0u) << folder;
    }
}
