/*
 * Runs backups, extractions and the removal of tracking data through a session against a simulated
 * device whose content lies in a temporary folder. Each test first shapes the device and creates
 * the backup root, then starts the session, makes or attempts a backup, and checks both the
 * session's answers and the files on disk. Device events reach the session through the fixture's
 * dispatcher, so a test that unplugs the device must run the dispatcher before looking at the
 * result.
 */
#include "SessionFixture.h"
#include "TrackingRemovalSettings.h"

#include "platform/mobiledevice/simulated/SimulatedDevice.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using testsupport::TempDir;

// The session, the simulated device and the real backup tool together.
class iOSDeviceBackupTest : public ::testing::Test {
protected:
    // The variable holds for the whole process, so TearDown takes it away again; a later test
    // would otherwise inherit this test's folder. The folders below BackupSource are the domain
    // names that extract is given.
    void SetUp() override
    {
        ::setenv("QUENBAR_SIMULATED_DEVICES", f.dir.file("devices").c_str(), 1);
        f.device.writeFile("BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
        f.device.writeFile("BackupSource/MediaDomain/Library/SMS/Attachments/ab/IMG_1.jpeg", "picture");
        std::filesystem::create_directories(f.dir.file("dest"));
    }
    void TearDown() override { ::unsetenv("QUENBAR_SIMULATED_DEVICES"); }

    void start()
    {
        f.start();
        f.session->setBackupToolSettings({QUENBAR_BACKUP_TOOL, testsupport::kHangBound, std::chrono::seconds(2)});
    }

    // Extracts into dest from the backup under root. No password (nullopt) is for a backup that is
    // not encrypted.
    bool extract(const std::string& domain, const std::string& path, const std::optional<std::string>& password)
    {
        return f.session->extractFromBackup(domain, path, f.dir.file("dest"), password, root, "");
    }

    // Must stay declared before root, whose initializer uses f.dir: members are initialized in the
    // order of their declaration.
    SessionFixture f;
    std::string root = f.dir.file("backups");
};

TEST_F(iOSDeviceBackupTest, BackUpThenExtractAFileAndAFolder)
{
    std::filesystem::create_directories(root);
    start();
    ASSERT_TRUE(f.session->backupDevice(root)) << f.session->getLatestErrorMessage();
    EXPECT_TRUE(f.session->isBackupDone());
    EXPECT_TRUE(f.session->backupExists(root, f.device.udid()));
    EXPECT_FALSE(f.session->isBackupEncrypted(root, f.device.udid()));
    EXPECT_GT(f.session->getBackupDate(root, f.device.udid()), 0);
    // The sync lock is released again.
    EXPECT_FALSE(std::filesystem::exists(f.media("com.apple.itunes.syncing")));

    ASSERT_TRUE(extract("HomeDomain", "Library/SMS/sms.db", std::nullopt)) << f.session->getLatestErrorMessage();
    EXPECT_EQ(TempDir::read(f.dir.file("dest/sms.db")), "messages");
    // A folder is extracted with what lies below it, but without its subfolders:
    // Library/SMS/Attachments/ab/IMG_1.jpeg ends up directly in dest.
    ASSERT_TRUE(extract("MediaDomain", "Library", std::nullopt));
    EXPECT_EQ(TempDir::read(f.dir.file("dest/IMG_1.jpeg")), "picture");

    EXPECT_FALSE(extract("HomeDomain", "Library/Missing.db", std::nullopt));
    EXPECT_EQ(f.session->getLatestErrorCode(), 10);

    ASSERT_TRUE(f.manager->unplug(f.device.udid()));
    // The session learns of the unplugging from a queued event; until that runs, the flag checked
    // next would still be set.
    f.dispatcher.runPending();
    EXPECT_FALSE(f.session->isBackupDone()); // per connection
}

TEST_F(iOSDeviceBackupTest, EncryptedBackupsNeedTheRightPassword)
{
    f.device.set("BackupEncrypted", true).set("BackupPassword", "open sesame");
    std::filesystem::create_directories(root);
    start();
    ASSERT_TRUE(f.session->backupDevice(root)) << f.session->getLatestErrorMessage();
    EXPECT_TRUE(f.session->isBackupEncrypted(root, f.device.udid()));
    // A wrong password gives code 9, apart from the 10 for a path the backup lacks, and does not
    // spoil the next attempt with the right one.
    EXPECT_FALSE(extract("HomeDomain", "Library/SMS/sms.db", std::string("wrong")));
    EXPECT_EQ(f.session->getLatestErrorCode(), 9);
    ASSERT_TRUE(extract("HomeDomain", "Library/SMS/sms.db", std::string("open sesame")));
    EXPECT_EQ(TempDir::read(f.dir.file("dest/sms.db")), "messages");
}

TEST_F(iOSDeviceBackupTest, AHeldSyncLockFailsTheBackupBeforeTheToolRuns)
{
    std::filesystem::create_directories(root);
    start();
    // Another party (the media player) holds the lock on a connection of its own.
    const auto device = f.simulated();
    ASSERT_TRUE(device->startSession());
    const auto service = device->startService("com.apple.afc");
    // The session is needed only to start the service; the file connection is opened from that
    // service afterwards and outlives it.
    device->stopSession();
    const auto other = device->openAfc(service);
    platform::mobiledevice::AfcFileHandle handle = 0;
    ASSERT_TRUE(other->openFile("/com.apple.itunes.lock_sync", platform::mobiledevice::AfcOpenMode::ReadWrite, handle));
    // The lock stays with this connection, which lives until the test ends, so it is still held
    // while the backup is attempted.
    ASSERT_TRUE(other->lockFile(handle, platform::mobiledevice::AfcLockOp::ExclusiveNonBlocking));

    EXPECT_FALSE(f.session->backupDevice(root));
    EXPECT_EQ(f.session->getLatestErrorCode(), 8);
    EXPECT_FALSE(f.session->isBackupDone());
    EXPECT_FALSE(f.session->backupExists(root, f.device.udid()));
}

TEST_F(iOSDeviceBackupTest, TrackingDataIsRestoredAwayAndBackedUpAgainOnceTheDeviceHasRestarted)
{
    const std::string tracking = "BackupSource/RootDomain/Library/Caches/locationd/consolidated.db";
    f.device.writeFile(tracking, "where I was");
    f.device.setValue("ProductVersion", "4.3.5");
    std::filesystem::create_directories(root);
    start();
    BackupToolDriver::Settings settings = trackingRemovalSettings();
    // Replaces the settings made by start(); the copy is kept because its trackingEntry names the
    // file looked for at the end.
    f.session->setBackupToolSettings(settings);
    ASSERT_TRUE(f.session->backupDevice(root)) << f.session->getLatestErrorMessage();

    std::atomic<bool> done{false};
    bool removed = false;
    // The removal waits for the device to come back, so it runs on its own thread while this one
    // plays the device and runs the dispatcher. The plain bool is read only after the join.
    std::thread worker([&] {
        removed = f.session->removeTrackingData(root, std::nullopt);
        done = true;
    });
    // The device restarts after its restore, as a real one does.
    const bool restored = f.dispatcher.runUntil([&] { return !std::filesystem::exists(f.device.path(tracking)); });
    f.manager->unplug(f.device.udid());
    // Delivers the disconnect before the device is plugged in again, so the session sees it leave
    // and return as two events.
    f.dispatcher.runPending();
    f.manager->plugIn(f.device.udid());
    f.dispatcher.runUntil([&] { return done.load(); });
    // Joined ahead of the assertions: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable terminates the process.
    worker.join();
    ASSERT_TRUE(restored);
    ASSERT_TRUE(removed) << f.session->getLatestErrorMessage();
    EXPECT_EQ(f.session->getProgressText(), "Tracking Data Successfully Removed !");
    // Unplugging clears this flag, so true here means that a backup was made on the new
    // connection.
    EXPECT_TRUE(f.session->isBackupDone());
    EXPECT_FALSE(std::filesystem::exists(root + "/" + f.device.udid() + "/" + settings.trackingEntry));
    ASSERT_TRUE(extract("HomeDomain", "Library/SMS/sms.db", std::nullopt));
}
