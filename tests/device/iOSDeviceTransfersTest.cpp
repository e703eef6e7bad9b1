/*
 * Runs copies between this computer and a simulated device, in both directions, and checks what is
 * left on each side when they succeed, fail or are stopped. A test writes its files, starts the
 * session, makes the copy, then reads the results straight from the temporary folder and from the
 * folder behind the device. The onEvent handler is the main lever: it runs inside the copy at a
 * progress report, so a stop, an unplug, a partition switch or a changed source comes at a known
 * point. Read, write and disconnect faults are set by byte offset through the simulated device.
 * Tests whose copy must be met while it runs, or might hang, put it on a worker thread and join
 * that before judging the outcome.
 */
#include "SessionFixture.h"
#include "TransferFiles.h"

#include "device/PathFunctions.h"

#include "platform/mobiledevice/simulated/SimulatedFaultSettings.h"
#include "support/DevicePartials.h"
#include "support/FileSizeLimit.h"
#include "support/HangBound.h"
#include "support/LockFaults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using platform::mobiledevice::SimulatedFaultSettings;
using testsupport::LockFaults;
using testsupport::TempDir;

namespace {
using namespace transferfiles;

// Replaces the contents in place, as another program saving the file would. The stream is a
// temporary, so it is flushed and closed before the function returns; a copy that opens the file
// right after sees all the new bytes.
void overwrite(const std::string& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}
} // namespace

// The number of progress events stands for the number of chunks, since a single copy reports once
// for each chunk it has moved.
TEST(iOSDeviceTransfers, FilesAreReadInChunksOfAtMostOneMebibyte)
{
    struct Row {
        std::size_t size;
        std::size_t chunks;
    };
    // 3 MiB + 1 makes three full chunks and a fourth of one byte; 100 bytes make one short chunk;
    // an empty file makes none, so it arrives without a single progress event.
    const Row rows[] = {{3 * MiB + 1, 4}, {100, 1}, {0, 0}};
    for (const Row& row : rows) {
        SessionFixture f;
        const std::string content = pattern(row.size, 'a');
        f.device.writeFile("Media/file.bin", content);
        f.start();
        // Drops what start() may have recorded, so that the count below belongs to the copy alone.
        f.clearEvents();
        const std::string target = f.dir.file("file.bin");
        ASSERT_TRUE(f.session->copyFromDevice("/file.bin", target, 0)) << f.session->getLatestErrorMessage();
        EXPECT_EQ(TempDir::read(target), content);
        EXPECT_EQ(f.eventsOf(iOSDeviceEventProgress).size(), row.chunks) << row.size;
        // The empty file has no last event, and back() on an empty list is undefined.
        if (row.chunks) {
            EXPECT_EQ(f.eventsOf(iOSDeviceEventProgress).back().text, "100");
        }
    }
}

// Unlike a single copy, a batch also reports the end of each item, and its percentages are taken
// over the bytes of all items together.
TEST(iOSDeviceTransfers, BatchProgressLinesAndPercentages)
{
    SessionFixture f;
    f.device.writeFile("Media/a.bin", pattern(MiB, 'a'));
    f.device.writeFile("Media/b.bin", pattern(MiB, 'b'));
    f.start();
    f.clearEvents();
    ASSERT_TRUE(f.session->copyItemsFromDevice({"/a.bin", "/b.bin"}, {f.dir.file("a.bin"), f.dir.file("b.bin")}));
    // One event per chunk and one per item.
    const auto progress = f.eventsOf(iOSDeviceEventProgress);
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(progress.size(), 4u);
    // With two items of 1 MiB each, events 0 and 1 belong to the first item and 2 and 3 to the
    // second. After event 1, 1 MiB of 2 MiB is done, which gives 50. The text shows that amount as
    // 1024 KB, while the 2 MiB total is shown as 2 MB.
    EXPECT_EQ(progress[1].text, "50");
    EXPECT_EQ(progress[1].progressLine, "Copying 1 of 2 items - 1024 KB of 2 MB");
    EXPECT_EQ(progress[3].text, "100");
    EXPECT_EQ(progress[3].progressLine, "Copying 2 of 2 items - 2 MB of 2 MB");
    for (const auto& e : progress) {
        const int percent = std::stoi(e.text);
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
}

// An item that is complete when the stop comes keeps its new file, while the one under way must
// leave its destination as it was. That works only if the old file is not touched until all the
// new bytes are there.
TEST(iOSDeviceTransfers, CancellingDuringTheSecondItemKeepsTheFirstAndTheOldSecond)
{
    SessionFixture f;
    f.device.writeFile("Media/a.bin", pattern(MiB, 'a'));
    f.device.writeFile("Media/b.bin", pattern(3 * MiB, 'b'));
    f.start();
    const std::string oldB = f.dir.write("out/b.bin", "the user's own file");
    // rfind with position 0 is a starts-with test. The first line that names item 2 comes only
    // after item 1 has ended, and item 2 has three chunks, so the stop finds it unfinished.
    f.onEvent = [&](const SessionFixture::Event& e) {
        if (e.progressLine.rfind("Copying 2 of 2", 0) == 0)
            f.session->stopCopying();
    };
    // A false result with an empty message is how a caller tells a cancel from a failure, so both
    // are checked.
    EXPECT_FALSE(f.session->copyItemsFromDevice({"/a.bin", "/b.bin"}, {f.dir.file("out/a.bin"), oldB}));
    EXPECT_EQ(f.session->getLatestErrorMessage(), ""); // a cancel is not an error
    EXPECT_EQ(TempDir::read(f.dir.file("out/a.bin")), pattern(MiB, 'a'));
    EXPECT_EQ(TempDir::read(oldB), "the user's own file");
    EXPECT_EQ(leftovers(f.dir.file("out")), 0u);
}

// Here the stop comes from the device's side, as a notification, and not from a call to
// stopCopying().
TEST(iOSDeviceTransfers, TheDevicesCancelRequestStopsACopy)
{
    SessionFixture f;
    f.device.writeFile("Media/big.bin", pattern(8 * MiB, 'c'));
    f.start();
    bool posted = false;
    f.onEvent = [&](const SessionFixture::Event& e) {
        if (e.event != iOSDeviceEventProgress || posted)
            return;
        // Set before the notification goes out, so that later progress reports return early and
        // one request is all the copy gets.
        posted = true;
        f.simulated()->postNotification("com.apple.itunes-client.syncCancelRequest");
        // The relay answers on a thread of its own.
        testsupport::pollUntil([&] { return f.session->isCancelRequested(); });
    };
    EXPECT_FALSE(f.session->copyFromDevice("/big.bin", f.dir.file("big.bin"), 0));
    EXPECT_TRUE(posted);
    EXPECT_FALSE(exists(f.dir.file("big.bin")));
    // Run to its end, the copy would report eight chunks of 1 MiB. Fewer reports show that it
    // stopped on the way, and did not merely return false after reading everything.
    EXPECT_LT(f.eventsOf(iOSDeviceEventProgress).size(), 8u);
}

TEST(iOSDeviceTransfers, FolderCopiesSkipLinksAndACancelledOneFails)
{
    SessionFixture f;
    f.device.writeFile("Media/Trip/day1.jpg", pattern(2 * MiB, 'd'));
    f.device.writeFile("Media/Trip/Notes/plan.txt", "plan");
    f.start();
    // The link points to a file beside it that does exist, so its absence from the copy shows that
    // links are skipped, not that this one could not be resolved.
    std::filesystem::create_symlink("day1.jpg", f.media("Trip/link.jpg"));
    const std::string target = f.dir.file("Trip");
    ASSERT_TRUE(f.session->copyFromDevice("/Trip", target, 0)) << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(target + "/Notes/plan.txt"), "plan");
    EXPECT_EQ(TempDir::read(target + "/day1.jpg"), pattern(2 * MiB, 'd'));
    EXPECT_FALSE(exists(target + "/link.jpg"));

    // Stops at the first event of whatever kind, so the folder copy may end before any file in it
    // is complete; it must then report false and not pass for a copy of fewer files.
    f.onEvent = [&](const SessionFixture::Event&) { f.session->stopCopying(); };
    EXPECT_FALSE(f.session->copyFromDevice("/Trip", f.dir.file("Trip2"), 0));
}

// An empty subfolder holds no file that would cause it to be made on the way, so the copy has to
// create it for its own sake. Hidden files count as ordinary content.
TEST(iOSDeviceTransfers, MacFoldersGoToTheDeviceWithEmptySubfolders)
{
    SessionFixture f;
    f.start();
    f.dir.write("src/Album/.hidden", "h");
    f.dir.write("src/Album/song.mp3", pattern(1500, 's'));
    std::filesystem::create_directories(f.dir.file("src/Album/Empty"));
    // The link leads to a folder outside the source. Following it would bring files onto the
    // device that are not part of the album.
    std::filesystem::create_symlink("/etc", f.dir.file("src/Album/outside"));
    ASSERT_TRUE(f.session->copyItemsToDevice({f.dir.file("src/Album")}, {"/Album"}))
        << f.session->getLatestErrorMessage();
    EXPECT_TRUE(std::filesystem::is_directory(f.media("Album/Empty")));
    EXPECT_EQ(TempDir::read(f.media("Album/.hidden")), "h");
    EXPECT_EQ(TempDir::read(f.media("Album/song.mp3")), pattern(1500, 's'));
    EXPECT_FALSE(exists(f.media("Album/outside")));
}

TEST(iOSDeviceTransfers, NothingMovesWithoutADevice)
{
    SessionFixture f;
    f.start();
    ASSERT_TRUE(f.manager->unplug(f.device.udid()));
    // The session hears of the unplug through the dispatcher's queue. Running it here, on the
    // test's thread, makes sure the session has let the device go before the first row tries to
    // copy.
    f.dispatcher.runPending();
    const std::string file = f.dir.write("x.txt", "x");
    const std::string folder = f.dir.file("");
    struct Row {
        const char* name;
        std::function<bool()> copy;
        const char* text;
    };
    // The wording follows the direction and the kind of call: a batch to the device speaks of
    // writing, a file from it of reading, and the two folder calls simply of copying.
    const Row rows[] = {
        {"batch to device", [&] { return f.session->copyItemsToDevice({file}, {"/x.txt"}); },
         "Can't write a file when no device is connected."},
        {"from device", [&] { return f.session->copyFromDevice("/x.txt", f.dir.file("y.txt"), 0); },
         "Can't read a file when no device is connected."},
        {"folder from device", [&] { return f.session->copyFolderFromDevice("/DCIM", folder, 1); },
         "Can't copy when no device is connected."},
        {"folder contents", [&] { return f.session->copyDirectoryContents("/DCIM", folder, 1); },
         "Can't copy when no device is connected."},
    };
    for (const Row& row : rows) {
        // All rows expect code 11. Without the reset, a call that sets no code would pass on what
        // the row before it left.
        f.session->setLatestErrorCode(0);
        EXPECT_FALSE(row.copy()) << row.name;
        EXPECT_EQ(f.session->getLatestErrorCode(), 11) << row.name;
        EXPECT_EQ(f.session->getLatestErrorMessage(), row.text) << row.name;
    }
}

// An operation has to stay on the partition it began on, even if the session is switched to the
// other one between two of its files. Otherwise half a folder would come from, or a delete would
// hit, files of the same name elsewhere.
TEST(iOSDeviceTransfers, APartitionSwitchPartWayLeavesTheOperationOnItsPartition)
{
    struct Row {
        const char* name;
        std::function<bool(SessionFixture&)> run;
        std::function<void(SessionFixture&)> check;
    };
    const Row rows[] = {
        {"device folder to the Mac",
         [](SessionFixture& f) { return f.session->copyFromDevice("/Trip", f.dir.file("Trip"), 0); },
         [](SessionFixture& f) {
             // The switch comes at the first progress report, so b.txt is where a mistake would
             // show: it would hold "root b" instead of "media b".
             EXPECT_EQ(TempDir::read(f.dir.file("Trip/a.txt")), "media a");
             EXPECT_EQ(TempDir::read(f.dir.file("Trip/b.txt")), "media b");
         }},
        {"Mac folder to the device",
         [](SessionFixture& f) {
             f.dir.write("Album/a.txt", "mac a");
             f.dir.write("Album/b.txt", "mac b");
             return f.session->copyToDevice(f.dir.file("Album"), "/Album", 0);
         },
         [](SessionFixture& f) {
             EXPECT_EQ(TempDir::read(f.media("Album/a.txt")), "mac a");
             EXPECT_EQ(TempDir::read(f.media("Album/b.txt")), "mac b");
             EXPECT_FALSE(exists(f.device.path("Root/Album")));
         }},
        {"delete batch",
         [](SessionFixture& f) {
             return f.session->deleteItems({"/Trip/a.txt", "/Trip/b.txt"});
         },
         [](SessionFixture& f) {
             EXPECT_FALSE(exists(f.media("Trip/a.txt")));
             EXPECT_FALSE(exists(f.media("Trip/b.txt")));
             // The same two paths exist on the root partition. A delete that followed the switch
             // would remove one of these instead of the media file.
             EXPECT_EQ(TempDir::read(f.device.path("Root/Trip/a.txt")), "root a");
             EXPECT_EQ(TempDir::read(f.device.path("Root/Trip/b.txt")), "root b");
         }},
    };
    for (const Row& row : rows) {
        SessionFixture f;
        f.device.makeJailbroken();
        // Both partitions get the same paths with different contents, so the bytes alone tell
        // which partition a file was read from.
        for (const char* name : {"a", "b"}) {
            f.device.writeFile(std::string("Media/Trip/") + name + ".txt", std::string("media ") + name);
            f.device.writeFile(std::string("Root/Trip/") + name + ".txt", std::string("root ") + name);
        }
        f.start();
        ASSERT_TRUE(f.session->connectToMediaPartition());
        bool switched = false;
        // The flag takes the result of the switch, so a switch that fails is tried again at the
        // next report, and one that succeeds is not repeated.
        f.onEvent = [&](const SessionFixture::Event& e) {
            if (e.event == iOSDeviceEventProgress && !switched)
                switched = f.session->connectToRootPartition();
        };
        EXPECT_TRUE(row.run(f)) << row.name << ": " << f.session->getLatestErrorMessage();
        EXPECT_TRUE(switched) << row.name;
        // The switch itself must hold as well: the operation ends on its old partition, but the
        // session stays on the new one.
        EXPECT_TRUE(f.session->isOnRootPartition()) << row.name;
        row.check(f);
    }
}

// Sizes are added up before the first byte moves, so a file that grows afterwards yields more
// bytes than the total allows for. The percentage must stay within 0 to 100 all the same, and the
// file must still arrive whole.
TEST(iOSDeviceTransfers, ProgressStaysInBoundsWhenASourceGrowsAfterMeasuring)
{
    struct Row {
        const char* name;
        bool toDevice;
    };
    for (const Row& row : {Row{"to the device", true}, Row{"from the device", false}}) {
        SessionFixture f;
        f.device.writeFile("Media/a.bin", pattern(MiB, 'a'));
        f.device.writeFile("Media/b.bin", "short");
        f.start();
        const std::string a = f.dir.write("a.bin", pattern(MiB, 'a'));
        const std::string b = f.dir.write("b.bin", "short");
        const std::string grows = row.toDevice ? b : f.media("b.bin");
        // The measured total is 1 MiB + 5 bytes, but 3 MiB + 5 are copied in the end. Without a
        // bound, the last percentage would be 299.
        const std::string grown = "short" + pattern(2 * MiB, 'g');
        // Grows the second file while the first is being copied: after the measuring, but before
        // the second is read. Later reports for item 1 write the same contents again, which
        // changes nothing.
        f.onEvent = [&](const SessionFixture::Event& e) {
            if (e.progressLine.rfind("Copying 1 of 2", 0) == 0)
                overwrite(grows, grown);
        };
        f.clearEvents();
        const bool copied = row.toDevice ? f.session->copyItemsToDevice({a, b}, {"/a2.bin", "/b2.bin"})
                                         : f.session->copyItemsFromDevice({"/a.bin", "/b.bin"},
                                                                          {f.dir.file("a2.bin"), f.dir.file("b2.bin")});
        ASSERT_TRUE(copied) << row.name << ": " << f.session->getLatestErrorMessage();
        EXPECT_EQ(TempDir::read(row.toDevice ? f.media("b2.bin") : f.dir.file("b2.bin")), grown) << row.name;
        const auto progress = f.eventsOf(iOSDeviceEventProgress);
        ASSERT_FALSE(progress.empty());
        for (const auto& e : progress) {
            EXPECT_GE(std::stoi(e.text), 0) << row.name;
            EXPECT_LE(std::stoi(e.text), 100) << row.name;
        }
        EXPECT_EQ(progress.back().text, "100") << row.name;
        // The final line keeps the measured total and holds the amount done to it, although about
        // 3 MB were moved.
        EXPECT_EQ(progress.back().progressLine, "Copying 2 of 2 items - 1 MB of 1 MB") << row.name;
    }
}

// A destination on the device is replaced only by a complete upload, so a stop at the first report
// leaves the older file with its bytes, and no partial file either at the top level or in the
// folder being made.
TEST(iOSDeviceTransfers, CancelledCopiesToTheDeviceFailAndKeepWhatWasThere)
{
    struct Row {
        const char* name;
        std::string source;
        const char* target;
    };
    SessionFixture f;
    f.device.writeFile("Media/existing.bin", "device original");
    f.start();
    f.dir.write("Folder/one.bin", pattern(2 * MiB, 'o'));
    f.dir.write("Folder/two.bin", pattern(2 * MiB, 't'));
    const Row rows[] = {
        {"file over a device file", f.dir.write("big.bin", pattern(3 * MiB, 'b')), "/existing.bin"},
        {"folder", f.dir.file("Folder"), "/Folder"},
    };
    // Serves both rows: each copy is stopped at its own first progress report. The sources are
    // larger than one chunk, so there is still something left to copy then.
    f.onEvent = [&](const SessionFixture::Event& e) {
        if (e.event == iOSDeviceEventProgress)
            f.session->stopCopying();
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(f.session->copyToDevice(row.source, row.target, 0)) << row.name;
        EXPECT_EQ(f.session->getLatestErrorMessage(), "") << row.name;
    }
    EXPECT_EQ(TempDir::read(f.media("existing.bin")), "device original");
    EXPECT_EQ(leftovers(f.media("")), 0u);
    EXPECT_EQ(leftovers(f.media("Folder")), 0u);
}

// The copy runs on a worker while this thread unplugs the device, and the two flags put them in a
// fixed order: the worker reports and waits, this thread unplugs and lets the session react, then
// the worker goes on and finds the device gone.
TEST(iOSDeviceTransfers, AnUnplugWhileAWorkerCopiesFailsTheCopy)
{
    SessionFixture f;
    f.device.writeFile("Media/long.bin", pattern(4 * MiB, 'l'));
    f.start();
    std::mutex mutex;
    std::condition_variable changed;
    bool copying = false, unplugged = false;
    f.onEvent = [&](const SessionFixture::Event& e) {
        if (e.event != iOSDeviceEventProgress)
            return;
        std::unique_lock lock(mutex);
        copying = true;
        changed.notify_all();
        // The wait releases the mutex, so the test's thread can see `copying` and later set
        // `unplugged`. Once that is set, further progress reports pass straight through.
        changed.wait(lock, [&] { return unplugged; });
    };
    // Starts as true, so that only a copy that really returned false meets the check. It is read
    // after join(), which is why it needs no lock.
    bool copied = true;
    std::thread worker([&] { copied = f.session->copyFromDevice("/long.bin", f.dir.file("long.bin"), 0); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return copying; });
    }
    ASSERT_TRUE(f.manager->unplug(f.device.udid()));
    f.dispatcher.runPending(); // the session lets the device go on this thread
    {
        std::lock_guard lock(mutex);
        unplugged = true;
    }
    changed.notify_all();
    worker.join();
    EXPECT_FALSE(copied);
    EXPECT_EQ(f.session->getLatestErrorCode(), 11);
    EXPECT_FALSE(f.session->isConnected());
    // One unplug is announced once, even though both the session and the running copy come upon
    // it.
    EXPECT_EQ(f.eventsOf(iOSDeviceEventDisconnected).size(), 1u);
    EXPECT_FALSE(exists(f.dir.file("long.bin")));
}

// A device that takes 64 bytes per request, slowly: a chunk takes minutes.
// Stop ends the copy between two requests, so its partial file is removed
// before the stop's grace gives up on the connection.
TEST(iOSDeviceTransfers, AStoppedCopyToADeviceOfSmallSlowWritesLeavesNothing)
{
    SessionFixture f;
    platform::mobiledevice::SimulatedFaultSettings slow;
    // A chunk of 1 MiB takes 16384 requests of 64 bytes, and at 20 ms each that is over five
    // minutes. A stop that was looked at only between chunks would come far too late.
    slow.maxWriteBytes = 64;
    slow.requestLatencyMs = 20;
    f.device.writeFaults(slow);
    f.start();
    const std::string source = f.dir.write("big.bin", pattern(MiB, 'b'));
    const auto partials = [&] { return testsupport::devicePartials(f.media(""), "/big.bin").size(); };
    bool copied = true;
    std::thread worker([&] { copied = f.session->copyItemsToDevice({source}, {"/big.bin"}); });
    // Waits for the partial file to appear on the device, so that the stop meets a copy that has
    // begun writing and has something to remove.
    const bool started = testsupport::pollUntil([&] { return partials() == 1; });
    f.session->stopCopying();
    worker.join();
    // Checked only after join(): a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable would end the whole program.
    ASSERT_TRUE(started);
    EXPECT_FALSE(copied);
    EXPECT_EQ(partials(), 0u);
    EXPECT_FALSE(exists(f.media("big.bin")));
}

// A request may move fewer bytes than were asked for, and the copy must carry on from where it
// ended. A count taken from the size asked for would leave gaps or lose the end of a chunk.
TEST(iOSDeviceTransfers, ShortReadsAndWritesStillCopyEveryByte)
{
    SessionFixture f;
    const std::string content = pattern(2 * MiB + 17, 'e');
    f.device.writeFile("Media/in.bin", content);
    f.start();
    // Neither limit divides a chunk evenly. Reading 1 MiB takes 262 requests of 4000 bytes and one
    // of 576; writing it takes 349 of 3000 and one of 1576. The odd 17 bytes at the end of the
    // file add a short last chunk.
    f.simulated()->faults().update([](SimulatedFaultSettings& s) {
        s.maxReadBytes = 4000;
        s.maxWriteBytes = 3000;
    });
    ASSERT_TRUE(f.session->copyFromDevice("/in.bin", f.dir.file("in.bin"), 0));
    EXPECT_EQ(TempDir::read(f.dir.file("in.bin")), content);
    ASSERT_TRUE(f.session->copyToDevice(f.dir.file("in.bin"), "/back.bin", 0));
    EXPECT_EQ(TempDir::read(f.media("back.bin")), content);
}

TEST(iOSDeviceTransfers, FailuresLeaveTheOriginalsIntactOnBothSides)
{
    SessionFixture f;
    f.device.writeFile("Media/photo.jpg", pattern(3 * MiB, 'p'));
    f.device.writeFile("Media/existing.txt", "device original");
    f.start();

    // A read error part-way: the Mac's older file stays as it was.
    const std::string mac = f.dir.write("out/photo.jpg", "mac original");
    // The fault lies in the third chunk, so two chunks have already been written on this computer
    // when the read fails, and they must not reach the older file.
    f.simulated()->faults().update([](SimulatedFaultSettings& s) { s.readError = {{"/photo.jpg", 2 * MiB + 5}}; });
    expectReadBreaksOff(*f.session, "/photo.jpg", mac, "mac original", kDeviceFileAdvice);
    f.simulated()->faults().clear();

    // A write error on the device: its older file stays, no partial file is left.
    const std::string source = f.dir.write("upload.txt", pattern(2 * MiB, 'u'));
    // The fault is set on the partial name and not on /existing.txt, because that is where the
    // upload writes; the star stands for the part of the name the test cannot know. At MiB + 1 the
    // first chunk is through and the second one fails.
    f.simulated()->faults().update([](SimulatedFaultSettings& s) {
        s.writeError = {{partialDevicePath("/existing.txt", "*"), MiB + 1}};
    });
    EXPECT_FALSE(f.session->copyToDevice(source, "/existing.txt", 0));
    EXPECT_EQ(f.session->getLatestErrorMessage(), "Error writing destination file (/existing.txt).");
    EXPECT_EQ(TempDir::read(f.media("existing.txt")), "device original");
    EXPECT_EQ(leftovers(f.media("")), 0u);
    f.simulated()->faults().clear();

    // A full disk on the Mac is an error, never a short file.
    {
        // The 3 MiB photo cannot fit under a limit of 1 MiB. The limit holds for this block only,
        // which lets the copies at the end of the test succeed.
        testsupport::FileSizeLimit full(MiB);
        EXPECT_FALSE(f.session->copyFromDevice("/photo.jpg", mac, 0));
    }
    EXPECT_EQ(f.session->getLatestErrorCode(), 11);
    // Only the start of the message is compared, since text about the cause may follow it.
    EXPECT_EQ(f.session->getLatestErrorMessage().rfind("Error writing destination file (" + mac + ").", 0), 0u);
    EXPECT_EQ(TempDir::read(mac), "mac original");

    // The replacement itself succeeds once nothing is in the way.
    ASSERT_TRUE(f.session->copyFromDevice("/photo.jpg", mac, 0));
    EXPECT_EQ(TempDir::read(mac), pattern(3 * MiB, 'p'));
    ASSERT_TRUE(f.session->copyToDevice(source, "/existing.txt", 0));
    EXPECT_EQ(TempDir::read(f.media("existing.txt")), pattern(2 * MiB, 'u'));
}

// The target name already has 255 characters, the usual limit for one name. A work name formed by
// adding to it would be too long, so the partial file's name must not grow with the target's.
TEST(iOSDeviceTransfers, EveryNameTheDeviceAcceptsCanBeCopiedToIt)
{
    SessionFixture f;
    f.start();
    const std::string longest(255, 'n');
    const std::string source = f.dir.write("long-name.txt", "contents");
    ASSERT_TRUE(f.session->copyToDevice(source, "/" + longest, 0)) << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(f.media(longest)), "contents");
    EXPECT_EQ(leftovers(f.media("")), 0u);
}

TEST(iOSDeviceTransfers, ADeviceThatGoesAwayMidFileIsAFailure)
{
    SessionFixture f;
    f.device.writeFile("Media/long.bin", pattern(4 * MiB, 'l'));
    f.start();
    // Two chunks arrive and the third breaks off ten bytes in. No dispatcher run is needed here,
    // as the copy meets the loss in its own read.
    f.simulated()->faults().update([](SimulatedFaultSettings& s) { s.unplugAfterBytes = 2 * MiB + 10; });
    EXPECT_FALSE(f.session->copyFromDevice("/long.bin", f.dir.file("long.bin"), 0));
    EXPECT_EQ(f.session->getLatestErrorCode(), 11);
    EXPECT_FALSE(exists(f.dir.file("long.bin")));
}

// Covers copies that stay on this computer. A source that is missing and a write that fails
// part-way must both return false and leave no destination, and the same copy must work once the
// limit is gone.
TEST(iOSDeviceTransfers, LocalCopiesReportTheirFailures)
{
    SessionFixture f;
    f.start();
    const std::string source = f.dir.write("a.txt", pattern(200000, 'z'));
    EXPECT_FALSE(f.session->copyLocalFile(f.dir.file("missing"), f.dir.file("b.txt")));
    {
        // The limit of 1000 bytes is far below the 200000 of the source, so the write fails after
        // the destination has been started.
        testsupport::FileSizeLimit full(1000);
        EXPECT_FALSE(f.session->copyLocalFile(source, f.dir.file("b.txt")));
    }
    EXPECT_FALSE(exists(f.dir.file("b.txt")));
    ASSERT_TRUE(f.session->copyLocalFile(source, f.dir.file("b.txt")));
    EXPECT_EQ(TempDir::read(f.dir.file("b.txt")), pattern(200000, 'z'));
    EXPECT_TRUE(f.session->localFileExists(source));
    // A folder does not count as a file here, although the path exists.
    EXPECT_FALSE(f.session->localFileExists(f.dir.path()));
}

TEST(iOSDeviceTransfers, MacSidePathsThatCannotBeReadHaveTheirCodeAndText)
{
    SessionFixture f;
    f.start();
    const std::string missing = f.dir.file("missing");
    const std::string folder = f.dir.file("");
    struct Row {
        const char* name;
        std::function<bool()> call;
        int code;
        std::string text;
    };
    // Every call is shaped to return false on failure. The size query has no such result of its
    // own, so a size of 0 is turned into false; it is also the only row with code 13.
    const Row rows[] = {
        {"size", [&] { return f.session->getLocalSize(missing) != 0; }, 13, "Can't get path (" + missing + ") size."},
        {"copy to the device", [&] { return f.session->copyToDevice(missing, "/missing", 0); }, 11,
         "Error opening source file (" + missing +
             ").\n\nMake sure this file is not a Symbolic link or close any other application on your computer that "
             "may be locking it."},
        // A folder opens for reading, but reading it fails.
        {"local copy", [&] { return f.session->copyLocalFile(folder, f.dir.file("copy")); }, 11,
         "Error reading source file (" + folder +
             ").\n\nClose any other application on your computer that may be locking this file."},
    };
    for (const Row& row : rows) {
        f.session->setLatestErrorCode(0);
        EXPECT_FALSE(row.call()) << row.name;
        EXPECT_EQ(f.session->getLatestErrorCode(), row.code) << row.name;
        EXPECT_EQ(f.session->getLatestErrorMessage(), row.text) << row.name;
    }
    EXPECT_FALSE(exists(f.dir.file("copy")));
}

// New destinations are written under partial names too: a failed copy removes
// what it made, and an existing file beside it is never touched.
TEST(iOSDeviceTransfers, AFailedCopyToANewNameLeavesNothingBehind)
{
    SessionFixture f;
    f.device.writeFile("Media/photo.jpg", pattern(3 * MiB, 'p'));
    f.device.writeFile("Media/Old/kept.txt", "device original");
    f.start();
    const std::string source = f.dir.write("Up/new.bin", pattern(2 * MiB, 'u'));

    // `faultPath` is the device path at which the transfer breaks, and `made` is the place, on
    // whichever side the copy writes to, where no file may be found afterwards.
    struct Row {
        const char* name;
        const char* faultPath;
        std::function<bool()> copy;
        std::string made;
    };
    const Row rows[] = {
        {"from the device", "/photo.jpg",
         [&] { return f.session->copyFromDevice("/photo.jpg", f.dir.file("photo.jpg"), 0); }, f.dir.file("photo.jpg")},
        {"a file to the device", "/new.bin", [&] { return f.session->copyToDevice(source, "/new.bin", 0); },
         f.media("new.bin")},
        {"a folder to the device", "/Fresh/new.bin",
         [&] { return f.session->copyToDevice(f.dir.file("Up"), "/Fresh", 0); }, f.media("Fresh/new.bin")},
        {"into a device folder that was there", "/Old/new.bin",
         [&] { return f.session->copyToDevice(f.dir.file("Up"), "/Old", 0); }, f.media("Old/new.bin")},
    };
    for (const Row& row : rows) {
        const std::string faultPath = row.faultPath;
        // Both faults are set for every row, but only the one in the row's direction can strike: a
        // copy from the device reads the plain path, an upload writes the partial one. At MiB + 5
        // the second chunk fails, when a partial file of 1 MiB is already there.
        f.simulated()->faults().update([&](SimulatedFaultSettings& s) {
            s.readError = {{faultPath, MiB + 5}};
            s.writeError = {{partialDevicePath(faultPath, "*"), MiB + 5}};
        });
        EXPECT_FALSE(row.copy()) << row.name;
        EXPECT_EQ(f.session->getLatestErrorCode(), 11) << row.name;
        EXPECT_FALSE(exists(row.made)) << row.name;
        f.simulated()->faults().clear();
    }
    EXPECT_EQ(leftovers(f.dir.path()), 0u);
    EXPECT_EQ(leftovers(f.media("")), 0u);
    EXPECT_EQ(leftovers(f.media("Old")), 0u);
    EXPECT_EQ(TempDir::read(f.media("Old/kept.txt")), "device original");
}

// What a killed run left under partial names goes the first time a copy
// writes into that folder on this computer; other hidden names stay.
TEST(iOSDeviceTransfers, LeftoverPartialFilesGoWhenTheirFolderIsNextWritten)
{
    // The leftover belongs to killed.bin, while the copy below writes photo.jpg. It must go
    // nevertheless, which shows that the cleaning covers the folder and not just the name being
    // written.
    SessionFixture f;
    const std::string leftover =
        std::filesystem::path(hiddenWorkPath("/out/killed.bin", "partial")).filename().string();
    // Hidden names that resemble a partial file's without being one. The last is built by the same
    // function with another ending; substr(5) takes off "/out/" and leaves the bare file name.
    const std::vector<std::string> kept = {".keep", ".quenbar-0123abc-partial",
                                           hiddenWorkPath("/out/a.txt", "1").substr(5)};
    for (const std::string& name : kept)
        f.dir.write("out/" + name, "mine");
    f.dir.write("out/" + leftover, "stale");
    f.device.writeFile("Media/photo.jpg", "photo");
    f.start();

    ASSERT_TRUE(f.session->copyFromDevice("/photo.jpg", f.dir.file("out/photo.jpg"), 0))
        << f.session->getLatestErrorMessage();
    EXPECT_FALSE(exists(f.dir.file("out/" + leftover)));
    for (const std::string& name : kept)
        EXPECT_EQ(TempDir::read(f.dir.file("out/" + name)), "mine") << name;
    EXPECT_EQ(TempDir::read(f.dir.file("out/photo.jpg")), "photo");
}

namespace {

// A second instance of the program on this computer, with a session of its
// own on the device of `first`.
struct SecondInstance : SessionFixture {
    // The cache folder is set before start(), so that the session uses the upload records of
    // `first` from its beginning, as two instances on one computer would. The device files belong
    // to `first`, which therefore has to outlive this object.
    explicit SecondInstance(SessionFixture& first)
    {
        cacheFolder = first.cacheFolder;
        start(first.dir.file("devices"));
    }
};

// Blocks the thread of `fixture`'s copy at its first progress report until
// release(): the copy is under way, its partial file on the device.
struct HeldCopy {
    // Must be made before the copy starts, as it replaces the fixture's onEvent. The handler keeps
    // a pointer to this object, so the object has to stay in place until the copy has ended.
    explicit HeldCopy(SessionFixture& fixture)
    {
        fixture.onEvent = [this](const SessionFixture::Event& e) {
            if (e.event != iOSDeviceEventProgress)
                return;
            std::unique_lock lock(mutex);
            held = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
        };
    }
    // False means that no progress report came within the hang bound. The caller still has to call
    // release() and join the copy's thread before it gives up.
    bool waitUntilHeld()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, testsupport::kHangBound, [this] { return held; });
    }
    void release()
    {
        {
            // The flag changes under the mutex. Otherwise the copy's thread could test it, miss
            // the notification and then sleep for good.
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }

    // Guards both flags below. Neither is ever set back, so only the first progress report is held
    // and those after release() go straight on.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
};

} // namespace

// Two instances of the program upload into one folder of the device at once:
// neither removes the other's file while it is written, and neither reports
// success over bytes that are not its own. Of two uploads to one name that was
// free, the first to end has it, and the other keeps that file and says so.
TEST(iOSDeviceTransfers, TwoInstancesUploadingIntoOneFolderLeaveEachOthersFilesAlone)
{
    struct Row {
        const char* name;
        const char* secondTarget;
        // Whether the first upload ends with its file under its name.
        bool firstKeepsItsName;
    };
    // While the first upload is held, the second one runs to its end. With the same target, the
    // second therefore takes the free name first, and the first finds it taken when it wants to
    // finish.
    for (const Row& row : {Row{"another name", "/Up/small.txt", true}, Row{"the same name", "/Up/big.bin", false}}) {
        SCOPED_TRACE(row.name);
        SessionFixture first;
        first.device.writeFile("Media/Up/.keep", "the user's");
        first.start();
        SecondInstance second(first);
        const std::string big = first.dir.write("big.bin", pattern(3 * MiB, 'b'));
        const std::string small = first.dir.write("small.txt", "the second instance's");
        HeldCopy firstCopy(first);
        bool firstCopied = false;
        std::thread worker([&] { firstCopied = first.session->copyToDevice(big, "/Up/big.bin", 0); });
        const bool held = firstCopy.waitUntilHeld();
        // Skipped if the first copy was never held, since the order of the two would then be
        // unknown. The release and the join that follow happen in either case, before the ASSERT
        // can leave the test.
        const bool secondCopied = held && second.session->copyToDevice(small, row.secondTarget, 0);
        const std::string secondError = second.session->getLatestErrorMessage();
        firstCopy.release();
        worker.join();
        ASSERT_TRUE(held);

        EXPECT_TRUE(secondCopied) << secondError;
        EXPECT_EQ(firstCopied, row.firstKeepsItsName) << first.session->getLatestErrorMessage();
        // Adding 1 skips the leading slash: "/Up/small.txt" on the device is "Up/small.txt" below
        // the media folder.
        EXPECT_EQ(TempDir::read(first.media(row.secondTarget + 1)), "the second instance's");
        if (row.firstKeepsItsName) {
            EXPECT_EQ(TempDir::read(first.media("Up/big.bin")), pattern(3 * MiB, 'b'));
        } else {
            EXPECT_EQ(first.session->getLatestErrorMessage(),
                      "Error writing destination file (/Up/big.bin).\n\nAn item of that name appeared on the "
                      "device during the copy and was kept.");
        }
        EXPECT_EQ(TempDir::read(first.media("Up/.keep")), "the user's");
        EXPECT_EQ(leftovers(first.media("Up")), 1u); // .keep
    }
}

// The partial files an upload removes are those this computer's records say
// an upload left: one whose upload was cut off goes with the next upload into
// its folder, from any instance; one this computer never made stays.
TEST(iOSDeviceTransfers, OnlyPartialFilesThisComputerLeftAreRemoved)
{
    SessionFixture first;
    // One name is formed just as the program forms its own, the other is written out by hand. No
    // upload here made either, so a fitting name alone must not be enough for removal.
    const std::vector<std::string> strangers = {
        std::filesystem::path(hiddenWorkPath("/Up/killed.bin", "partial")).filename().string(),
        ".quenbar-00000000-0123456789abcdef-partial",
    };
    for (const std::string& name : strangers)
        first.device.writeFile("Media/Up/" + name, "not made here");
    first.start();
    {
        SecondInstance second(first);
        // The connection breaks in the second chunk. With the device gone, the second instance
        // cannot remove its own partial file, much as if it had been killed.
        second.simulated()->faults().update([](SimulatedFaultSettings& s) { s.unplugAfterBytes = MiB + 5; });
        EXPECT_FALSE(second.session->copyToDevice(first.dir.write("cut.bin", pattern(3 * MiB, 'c')), "/Up/cut.bin", 0));
    }
    // The device went away under the upload: its partial file is still there.
    EXPECT_EQ(leftovers(first.media("Up")), strangers.size() + 1);

    // The other instance uploads a different name into the same folder. The count then falls from
    // three to two: the cut upload's file goes and the two strangers stay.
    ASSERT_TRUE(first.session->copyToDevice(first.dir.write("a.txt", "a"), "/Up/a.txt", 0))
        << first.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(first.media("Up/a.txt")), "a");
    EXPECT_EQ(leftovers(first.media("Up")), strangers.size());
    for (const std::string& name : strangers)
        EXPECT_EQ(TempDir::read(first.media("Up/" + name)), "not made here") << name;
}

// Where the file system of this computer's records gives no lock, or an
// exclusive one only on a file open for writing (NFS), uploads land and leave
// no record behind, and the partial file of an upload cut off goes with the
// next upload into its folder: at once where its record's lock can be taken,
// else once the record has stood unchanged for a day.
TEST(iOSDeviceTransfers, WhereLocksFailUploadsLeaveNoRecordAndACutOnesPartialGoesOnceLeft)
{
    for (const auto kind : LockFaults::failing()) {
        // Splits the expectations below: either the next upload can lock the cut one's record and
        // remove its partial file at once, or the record has to age first.
        const bool takenAtOnce = LockFaults::locksFilesOpenForWriting(kind);
        SCOPED_TRACE(LockFaults::name(kind));
        SessionFixture first;
        first.device.writeFile("Media/Up/a.txt", "the user's");
        first.start();
        // Stays in force to the end of this round, so the cut upload and those after it all work
        // under the same kind of lock failure.
        const LockFaults faults(kind);
        {
            SecondInstance second(first);
            second.simulated()->faults().update([](SimulatedFaultSettings& s) { s.unplugAfterBytes = MiB + 5; });
            EXPECT_FALSE(
                second.session->copyToDevice(first.dir.write("cut.bin", pattern(3 * MiB, 'c')), "/Up/cut.bin", 0));
        }
        EXPECT_EQ(leftovers(first.media("Up")), 1u);
        const std::string records = first.cacheFolder + "/Uploads";

        ASSERT_TRUE(first.session->copyToDevice(first.dir.write("b.txt", "b"), "/Up/b.txt", 0))
            << first.session->getLatestErrorMessage();
        // Where no lock can be had, a fresh record might belong to an upload still running in
        // another instance, so its partial file is left alone for now.
        EXPECT_EQ(leftovers(first.media("Up")), takenAtOnce ? 0u : 1u);
        if (!takenAtOnce) {
            // A day later.
            for (const auto& device : std::filesystem::directory_iterator(records))
                ASSERT_TRUE(LockFaults::dateBack(device.path().string()));
            ASSERT_TRUE(first.session->copyToDevice(first.dir.write("c.txt", "c"), "/Up/c.txt", 0))
                << first.session->getLatestErrorMessage();
            EXPECT_EQ(leftovers(first.media("Up")), 0u);
        }
        EXPECT_EQ(TempDir::read(first.media("Up/b.txt")), "b");
        EXPECT_EQ(TempDir::read(first.media("Up/a.txt")), "the user's");
        // Counts files only, so folders may remain under the records. Zero covers the finished
        // uploads as well as the cut one.
        std::size_t recordsLeft = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(records))
            recordsLeft += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(recordsLeft, 0u);
    }
}

// Anything on this computer that is neither a file nor a folder is not copied
// (a FIFO would wait for a writer for ever, a device node may never end, a
// socket cannot be opened): the rest is, and the copy then fails naming what
// it left. None of them is even opened: a writer waiting at a FIFO would be
// let in, then find no reader.
TEST(iOSDeviceTransfers, SourcesThatAreNeitherFilesNorFoldersAreSkippedAndReported)
{
    SessionFixture f;
    f.start();
    f.dir.write("Mixed/song.mp3", pattern(1500, 's'));
    f.dir.write("Mixed/Sub/inner.txt", "inner");
    const std::string fifo = f.dir.file("Mixed/pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Non-blocking, so that the read at the end of the test returns at once when there is no event
    // to fetch.
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    // The watch has to be in place before the first copy, because inotify reports only what
    // happens after it was added.
    ASSERT_GE(::inotify_add_watch(opens, fifo.c_str(), IN_OPEN), 0);
    const std::string file = f.dir.write("file.txt", "file");
    const std::string socket = f.dir.file("agent.sock");
    ASSERT_TRUE(makeSocketFile(socket));
    const std::string after = f.dir.write("after.txt", "after");
    struct Row {
        const char* name;
        std::vector<std::string> sources;
        std::vector<std::string> destinations;
        std::string skipped;
    };
    // In the two batches the item that cannot be copied comes first, so the file after it arrives
    // only if the copy carries on past the skipped one.
    const Row rows[] = {
        {"a FIFO in a folder", {f.dir.file("Mixed")}, {"/Mixed"}, fifo},
        {"a device node among the items", {"/dev/zero", file}, {"/zero", "/file.txt"}, "/dev/zero"},
        {"a socket among the items", {socket, after}, {"/agent.sock", "/after.txt"}, socket},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Atomic because this thread polls it while the worker runs. `copied` can be a plain bool,
        // as it is read only after join().
        std::atomic<bool> done{false};
        bool copied = true;
        std::thread worker([&] {
            copied = f.session->copyItemsToDevice(row.sources, row.destinations);
            done = true;
        });
        const bool ended = testsupport::pollUntil([&] { return done.load(); });
        if (!ended) {
            // A copy that waits for the FIFO's writer: one comes and goes, so that it ends.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // With O_NONBLOCK, opening a FIFO for writing fails at once if nobody is reading it. A
            // copy stuck for some other reason thus cannot hang this thread here, and there is
            // nothing to close.
            if (writer >= 0)
                ::close(writer);
        }
        worker.join();
        EXPECT_TRUE(ended);
        EXPECT_FALSE(copied);
        EXPECT_EQ(f.session->getLatestErrorCode(), 11);
        EXPECT_EQ(f.session->getLatestErrorMessage(),
                  "Error, (" + row.skipped + ") is not a file or a folder and was not copied.");
    }
    EXPECT_EQ(TempDir::read(f.media("Mixed/song.mp3")), pattern(1500, 's'));
    EXPECT_EQ(TempDir::read(f.media("Mixed/Sub/inner.txt")), "inner");
    EXPECT_FALSE(exists(f.media("Mixed/pipe")));
    EXPECT_FALSE(exists(f.media("zero")));
    EXPECT_EQ(TempDir::read(f.media("file.txt")), "file");
    EXPECT_FALSE(exists(f.media("agent.sock")));
    EXPECT_EQ(TempDir::read(f.media("after.txt")), "after");
    // Has room for one event with the longest possible name. With too small a buffer the read
    // would fail even if an event were waiting, and that would look just like no event at all.
    char event[sizeof(inotify_event) + NAME_MAX + 1];
    EXPECT_LT(::read(opens, event, sizeof event), 0) << "the FIFO was opened";
    ::close(opens);
}

// A file on this computer that grows while it is copied to the device arrives
// whole: it is read to its end, not to the size it had when opened. One that
// then holds less than was read, or that ends before the size it had, was
// rewritten meanwhile: the copy fails and leaves nothing on the device.
TEST(iOSDeviceTransfers, AMacFileThatChangesWhileItIsUploadedArrivesWholeOrNotAtAll)
{
    // A row gives the size at the start, a change tied to the count of progress reports, and the
    // expected contents. An empty `arrives` stands for failure, so no row can expect an empty
    // file.
    struct Row {
        const char* name;
        std::size_t size;
        // What happens to the file at the n-th progress report (from 1).
        std::function<void(const std::string& path, int report)> change;
        std::string arrives; // empty: the copy fails
    };
    const auto append = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    };
    const Row rows[] = {
        {"grows", 8 * MiB,
         [&](const std::string& path, int report) {
             // The 3 MiB are added when one chunk of the original 8 has been read. All 11 MiB must
             // arrive, so the end is found by reading and not from the size at opening.
             if (report == 1)
                 append(path, pattern(3 * MiB, 'g'));
         },
         pattern(8 * MiB, 'f') + pattern(3 * MiB, 'g')},
        {"grows, then is cut below what was read", 2 * MiB,
         [&](const std::string& path, int report) {
             if (report == 1)
                 append(path, pattern(2 * MiB, 'g'));
             // By the third report 3 MiB have been read, and the file is cut to one byte less.
             // That is still more than the 2 MiB it had when opened, so only a comparison with the
             // amount read reveals the change.
             if (report == 3)
                 std::filesystem::resize_file(path, 3 * MiB - 1);
         },
         ""},
        {"shrinks", 3 * MiB,
         [&](const std::string& path, int report) {
             // The opposite case: 1 MiB has been read and ten more bytes are left, so the file
             // never falls below what was read. It gives itself away by ending before the 3 MiB it
             // had at the start.
             if (report == 1)
                 std::filesystem::resize_file(path, MiB + 10);
         },
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionFixture f;
        f.start();
        const std::string source = f.dir.write("grows.bin", pattern(row.size, 'f'));
        int reports = 0;
        f.onEvent = [&](const SessionFixture::Event& e) {
            // The counter is raised before the call, so the first report is number 1, as the rows
            // expect.
            if (e.event == iOSDeviceEventProgress)
                row.change(source, ++reports);
        };
        const bool copied = f.session->copyToDevice(source, "/grows.bin", 0);
        EXPECT_EQ(copied, !row.arrives.empty()) << f.session->getLatestErrorMessage();
        if (row.arrives.empty()) {
            EXPECT_EQ(f.session->getLatestErrorCode(), 11);
            EXPECT_EQ(f.session->getLatestErrorMessage(),
                      "Error reading source file (" + source + ").\n\nThe file changed while it was copied.");
            EXPECT_FALSE(exists(f.media("grows.bin")));
        } else {
            EXPECT_EQ(TempDir::read(f.media("grows.bin")), row.arrives);
        }
        EXPECT_EQ(leftovers(f.media("")), 0u);
    }
}

// A file that appears, while the copy runs, at a destination that was free
// (every item of a batch, a single copy to a name free when it began) is kept,
// and the copy fails saying so. A file that stood there is replaced (above).
TEST(iOSDeviceTransfers, AFileThatAppearsAtAFreeDestinationIsKept)
{
    struct Row {
        const char* name;
        std::function<bool(SessionFixture&)> copy;
    };
    // Both calls send the folder "Up" to a name that is free on the device. The rule has to reach
    // the files inside it, since the clash happens at new.bin and not at the folder.
    const Row rows[] = {
        {"a batch", [](SessionFixture& f) { return f.session->copyItemsToDevice({f.dir.file("Up")}, {"/Up"}); }},
        {"a single copy", [](SessionFixture& f) { return f.session->copyToDevice(f.dir.file("Up"), "/Up", 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionFixture f;
        f.start();
        f.dir.write("Up/new.bin", pattern(2 * MiB, 'n'));
        // The first report comes while the upload still writes under its partial name, so new.bin
        // is free and is created here. Later reports find it there and leave it alone.
        f.onEvent = [&](const SessionFixture::Event& e) {
            if (e.event == iOSDeviceEventProgress && !exists(f.media("Up/new.bin")))
                f.device.writeFile("Media/Up/new.bin", "appeared meanwhile");
        };
        EXPECT_FALSE(row.copy(f));
        EXPECT_EQ(TempDir::read(f.media("Up/new.bin")), "appeared meanwhile");
        EXPECT_EQ(f.session->getLatestErrorCode(), 11);
        EXPECT_EQ(f.session->getLatestErrorMessage(),
                  "Error writing destination file (/Up/new.bin).\n\nAn item of that "
                  "name appeared on the device during the copy and was kept.");
        // The file that appeared stays, but the upload's own partial file beside it has to go.
        EXPECT_EQ(leftovers(f.media("Up")), 0u);
    }
}
