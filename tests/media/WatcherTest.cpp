/*
 * Drives iPodHelper with disks that the test controls and checks which notifications come out and
 * in what order. FakeDisks answers from plain fields, the looks at the disks run on worker
 * threads, and the outcome comes back through a ManualDispatcher that the test runs by hand. A
 * test therefore changes the fields, starts a poll or a mount, and runs the dispatcher until it is
 * finished before it compares events. The last test parses mount table lines without a watcher.
 */
#include "media/ClassicIPodDisks.h"
#include "media/SystemClassicIPodDisks.h"
#include "media/iPodHelper.h"

#include "platform/Workers.h"
#include "support/ManualDispatcher.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Disks as the test plugs, mounts and unmounts them.
class FakeDisks : public ClassicIPodDisks {
public:
    std::vector<MountedFileSystem> mountedFileSystems() override
    {
        // A hung mount table: held until the test lets go (bounded, should it never).
        std::unique_lock lock(m_mutex);
        // Waiting releases the mutex, so the other methods and hang() can still take it while a
        // look is held up.
        letGo.wait_for(lock, std::chrono::seconds(60), [this] { return !hung; });
        // Recorded after the wait, so a look that still hangs is not counted yet.
        readers.push_back(std::this_thread::get_id());
        return mounted;
    }
    std::vector<std::string> removableMountPoints() override
    {
        std::lock_guard lock(m_mutex);
        return removable;
    }
    std::vector<std::string> unmountediPods() override
    {
        std::lock_guard lock(m_mutex);
        return unmounted;
    }
    std::optional<std::string> mount(const std::string& device, std::string& error) override
    {
        std::lock_guard lock(m_mutex);
        // Counted before the refusal, so failed attempts show up in the number too.
        ++mounts;
        if (failMount) {
            error = "refused";
            return std::nullopt;
        }
        // A successful mount moves the device from one list to the other, which is what the next
        // poll will find.
        unmounted.clear();
        mounted.push_back({device, mountPointForMount});
        return mountPointForMount;
    }

    void hang(bool on)
    {
        {
            // The flag changes under the mutex, so a reader cannot test it and then miss the
            // wake-up. The lock is gone before the notification, and the woken thread can take it
            // at once.
            std::lock_guard lock(m_mutex);
            hung = on;
        }
        letGo.notify_all();
    }

    // A condition rather than a timed mutex: ThreadSanitizer does not see the
    // lock that std::timed_mutex's bounded wait takes.
    std::mutex m_mutex;
    std::condition_variable letGo;
    bool hung = false;
    std::vector<std::thread::id> readers;
    // The tests assign these lists without taking the mutex, so they may do it only while no look
    // or mount is reading them.
    std::vector<MountedFileSystem> mounted;
    std::vector<std::string> removable;
    std::vector<std::string> unmounted;
    std::string mountPointForMount;
    bool failMount = false;
    int mounts = 0;
};

class WatcherTest : public ::testing::Test {
protected:
    // The watcher is a member and is constructed before this body runs, while the mount table is
    // still empty. Whatever a test mounts afterwards counts as mounted later and is looked at
    // without being listed as removable.
    WatcherTest()
    {
        disk = temp.file("IPOD");
        temp.write("IPOD/iPod_Control/iTunes/iTunesDB", "db");
        disks.mountPointForMount = disk;
        for (const auto& [signal, name] : std::initializer_list<std::pair<void (iPodHelper::*)(), const char*>>{
                 {&iPodHelper::iPodHelperAvailableNotification, "available"},
                 {&iPodHelper::iPodHelperUnavailableNotification, "unavailable"},
                 {&iPodHelper::iPodHelperManuallyEjectedNotification, "ejected"},
                 {&iPodHelper::iPodHelperMountSuccessNotification, "mounted"},
                 {&iPodHelper::iPodHelperMountFailureNotification, "mount failed"}})
            QObject::connect(&watcher, signal, [this, name = std::string(name)] { events.push_back(name); });
    }

    // One poll, waited for: it looks at the disks on a worker.
    void poll()
    {
        watcher.checkForDevice();
        // The events of the poll have arrived once isPolling() turns false. A failed assertion
        // here leaves this helper but not the test that called it.
        ASSERT_TRUE(dispatcher.runUntil([this] { return !watcher.isPolling(); }));
    }

    // Mounts and waits for the worker's answer on the main thread.
    void mount()
    {
        // A return of 0 means accepted, not finished; the outcome is the last event. An earlier
        // mount event must not be the last one when this is called, or the wait ends at once.
        ASSERT_EQ(watcher.mount(), 0);
        ASSERT_TRUE(dispatcher.runUntil(
            [this] { return events.size() > 0 && (events.back() == "mounted" || events.back() == "mount failed"); }));
    }

    testsupport::TempDir temp;
    std::string disk;
    FakeDisks disks;
    testsupport::ManualDispatcher dispatcher;
    iPodHelper watcher{disks, dispatcher, platform::Workers::sharedInstance(), 0};
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(WatcherTest, MountedIPodAppearsIsTakenAndIsEjectedByHand)
{
    poll();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(watcher.mount(), 1); // none known

    // The first entry has no iPod_Control folder at its top and must be passed over.
    disks.mounted = {{"/dev/other", temp.path()}, {"/dev/sdb1", disk}};
    poll();
    poll();
    EXPECT_EQ(events, Events{"available"});

    mount();
    EXPECT_EQ(events.back(), "mounted");
    EXPECT_EQ(disks.mounts, 0); // it was mounted already
    EXPECT_TRUE(watcher.isMounted());
    EXPECT_FALSE(watcher.isLocked());
    EXPECT_EQ(watcher.mountPoint().toStdString(), disk);
    EXPECT_EQ(watcher.name(), QStringLiteral("IPOD"));
    EXPECT_EQ(watcher.mount(), 0);
    EXPECT_EQ(dispatcher.runPending(), 0); // nothing started

    // Unmounted in the file manager, still plugged in.
    disks.mounted = {{"/dev/other", temp.path()}};
    // Gone from the mount table but still listed as unmounted means ejected by hand. It must not
    // be announced as available again, and unavailable follows only once it leaves this list too.
    disks.unmounted = {"/dev/sdb1"};
    poll();
    poll();
    EXPECT_EQ(events, (Events{"available", "mounted", "ejected"}));
    EXPECT_FALSE(watcher.isMounted());
    EXPECT_TRUE(watcher.mountPoint().isEmpty());

    disks.unmounted.clear();
    poll();
    poll();
    EXPECT_EQ(events, (Events{"available", "mounted", "ejected", "unavailable"}));
    EXPECT_EQ(watcher.unmount(), 1);
}

TEST_F(WatcherTest, UnmountedIPodIsMountedOnAWorker)
{
    disks.unmounted = {"/dev/sdc1"};
    poll();
    EXPECT_EQ(events, Events{"available"});
    mount();
    EXPECT_EQ(events, (Events{"available", "mounted"}));
    EXPECT_EQ(disks.mounts, 1);
    // Locked because the watcher mounted it itself; the iPod that was found already mounted was
    // not.
    EXPECT_TRUE(watcher.isLocked());
    // Now in the mount table: the same iPod, nothing new.
    poll();
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(WatcherTest, FailedMountIsReportedAndLeavesTheIPodKnown)
{
    disks.unmounted = {"/dev/sdc1"};
    disks.failMount = true;
    poll();
    mount();
    // Three attempts lead to one failure event. The iPod is still known, so the next poll does not
    // announce it a second time.
    EXPECT_EQ(events, (Events{"available", "mount failed"}));
    EXPECT_EQ(disks.mounts, 3); // tried again, then gave up
    EXPECT_FALSE(watcher.isMounted());
    poll();
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(WatcherTest, OnlyRemovableOrLaterMountsAreLookedAtAndNeverFromTheMainThread)
{
    // Both hold a database and were mounted before the watcher started.
    const std::string fixed = temp.file("FIXED");
    temp.write("FIXED/iPod_Control/iTunes/iTunesDB", "db");
    FakeDisks early;
    early.mounted = {{"/dev/sda2", fixed}, {"/dev/sdb1", disk}};
    iPodHelper local(early, dispatcher, platform::Workers::sharedInstance(), 0);
    Events seen;
    QObject::connect(&local, &iPodHelper::iPodHelperAvailableNotification, [&seen] { seen.push_back("available"); });
    QObject::connect(&local, &iPodHelper::iPodHelperUnavailableNotification,
                     [&seen] { seen.push_back("unavailable"); });
    const auto pollLocal = [&] {
        local.checkForDevice();
        return dispatcher.runUntil([&] { return !local.isPolling(); });
    };
    // Constructing the watcher reads the mount table as well. That entry is dropped, so the check
    // at the end covers the polls alone.
    early.readers.clear();

    ASSERT_TRUE(pollLocal());
    EXPECT_TRUE(seen.empty());

    early.removable = {disk};
    ASSERT_TRUE(pollLocal());
    EXPECT_EQ(seen, Events{"available"});
    ASSERT_EQ(local.mount(), 0);
    ASSERT_TRUE(dispatcher.runUntil([&] { return local.isMounted(); }));
    EXPECT_EQ(local.mountPoint().toStdString(), disk);

    // Gone, then mounted again: now a mount made after the start.
    early.removable.clear();
    early.mounted.clear();
    ASSERT_TRUE(pollLocal());
    // The fixed disk was ignored before, but a poll has since seen it gone. Its return counts as a
    // new mount, although it is not listed as removable.
    early.mounted = {{"/dev/sda2", fixed}};
    ASSERT_TRUE(pollLocal());
    EXPECT_EQ(seen, (Events{"available", "unavailable", "available"}));

    ASSERT_FALSE(early.readers.empty());
    for (const std::thread::id reader : early.readers)
        EXPECT_NE(reader, std::this_thread::get_id());
}

TEST_F(WatcherTest, AHungLookHoldsBackTheNextPollsButNotTheWindow)
{
    disks.hang(true);
    disks.mounted = {{"/dev/sdb1", disk}};
    watcher.checkForDevice();
    // Calls made while a look is running are dropped and not queued, so the three calls lead to a
    // single look.
    watcher.checkForDevice();
    watcher.checkForDevice();
    dispatcher.runPending();
    EXPECT_TRUE(watcher.isPolling());
    EXPECT_TRUE(events.empty());

    disks.hang(false);
    ASSERT_TRUE(dispatcher.runUntil([this] { return !watcher.isPolling(); }));
    EXPECT_EQ(events, Events{"available"});
    EXPECT_EQ(disks.readers.size(), 2u); // at the start, then one look
}

TEST(SystemDisksTest, MountInfoLines)
{
    // \040 is the octal escape for a space in the mount table. The device comes after the lone
    // dash, and a line without that dash is rejected.
    const auto entry = SystemClassicIPodDisks::parseMountInfoLine(
        "36 35 8:17 / /media/lena/My\\040IPOD rw,nosuid shared:1 - vfat /dev/sdb1 rw,uid=1000");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->device, "/dev/sdb1");
    EXPECT_EQ(entry->mountPoint, "/media/lena/My IPOD");
    EXPECT_FALSE(SystemClassicIPodDisks::parseMountInfoLine("36 35 8:17 / /mnt rw"));

    testsupport::TempDir temp;
    const std::string table = temp.write("mountinfo", "22 1 0:21 / /proc rw - proc proc rw\n"
                                                      "40 22 8:1 / /mnt/a rw - ext4 /dev/sda1 rw\n");
    SystemClassicIPodDisks disks(QString::fromStdString(table));
    const auto mounted = disks.mountedFileSystems();
    // The proc entry is returned too, in the order of the file; iPods are not picked out at this
    // stage.
    ASSERT_EQ(mounted.size(), 2u);
    EXPECT_EQ(mounted[1].mountPoint, "/mnt/a");
}

} // namespace
