#include "BackupToolMessages.h"
#include "FakeBackupToolHost.h"
#include "FullDisks.h"
#include "TrackingRemovalSettings.h"

#include "backuptool/Mbdb.h"
#include "device/BackupToolDriver.h"
#include "support/HandBuiltBackup.h"
#include "support/HangBound.h"
#include "support/LockFaults.h"
#include "support/ScratchDisk.h"
#include "support/TempDir.h"
#include "support/WriteFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace backuptoolmessages;

// The real quenbar-backup against a simulated device.
class BackupToolIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("QUENBAR_SIMULATED_DEVICES", dir.file("devices").c_str(), 1);
        dir.write("devices/UDID/BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
        dir.write("devices/UDID/BackupSource/HomeDomain/Library/AddressBook/AddressBook.sqlitedb", "contacts");
        dir.write("devices/UDID/BackupSource/MediaDomain/Library/SMS/Parts/00/12-1.jpg", "picture");
        dir.write("devices/UDID/BackupSource/MediaDomain/Library/SMS/Attachments/ab/cd/IMG_1.jpeg", "attachment");
        dir.write("devices/UDID/BackupSource/WirelessDomain/Library/CallHistory/call_history.db", "calls");
        std::filesystem::create_directory(dir.file("dest"));
    }
    void TearDown() override
    {
        ::unsetenv("QUENBAR_SIMULATED_DEVICES");
        ::unsetenv(testsupport::LockFaults::kEnvironment);
    }

    void writeDevice(const std::string& backupEntries)
    {
        dir.write("devices/UDID/device.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>DeviceName</key><string>Phone</string>" +
                      backupEntries + "</dict></plist>");
    }

    std::vector<std::string> destination() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("dest")))
            names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }

    bool extract(const std::string& domain, const std::string& path, const std::optional<std::string>& password = {})
    {
        return driver.extractFromBackup(domain, path, dir.file("dest"), password, root, "");
    }

    // Backs the device, with the data of a full disk's tests, up twice into a
    // folder on a small disk of `size.bytes`, with sms.db changed in between;
    // `withoutLinks`: through a FUSE folder that makes no hard links. The
    // second backup either fits (`size.said` empty) or fails, saying that the
    // disk is full and then `size.said`, and leaves the first byte for byte.
    void backUpTwiceOnto(const fulldisks::Disk& size, bool withoutLinks)
    {
        SCOPED_TRACE(size.name);
        const std::string under = dir.file(std::string("disk-") + size.name);
        std::filesystem::create_directories(under);
        const testsupport::ScratchDisk disk(under, size.bytes);
        if (disk.path().empty())
            GTEST_SKIP() << disk.skipReason();
        std::optional<testsupport::WriteFolder> linkless;
        if (withoutLinks) {
            linkless.emplace(testsupport::FolderKind::FuseWithoutLinks, under, disk.path());
            if (linkless->path().empty())
                GTEST_SKIP() << linkless->skipReason();
        }
        const std::string mountPoint = linkless ? linkless->path() : disk.path();
        root = mountPoint + "/backups";
        writeDevice("");
        fulldisks::writeData(
            [&](const std::string& path, const std::string& contents) { dir.write("devices/UDID/" + path, contents); });
        dir.write("devices/UDID/BackupSource/HomeDomain/Library/SMS/sms.db", "messages");
        ASSERT_TRUE(driver.backupDevice(root)) << host.message;
        EXPECT_FALSE(driver.backupFoundDiskFull());
        const auto complete = testsupport::TempDir::tree(root + "/UDID");

        dir.write("devices/UDID/BackupSource/HomeDomain/Library/SMS/sms.db", "newer messages");
        const bool fits = size.said.empty();
        EXPECT_EQ(driver.backupDevice(root), fits) << host.message;
        EXPECT_EQ(driver.backupFoundDiskFull(), !fits);
        if (!fits) {
            EXPECT_EQ(host.code, iOSDeviceErrorBackup);
            EXPECT_EQ(host.message.rfind(
                          "Quenbar cannot save the device's backup in " + root + ": the disk is full. " + size.said, 0),
                      0u)
                << host.message;
            EXPECT_NE(host.message.find("the disk mounted at " + mountPoint), std::string::npos) << host.message;
            EXPECT_EQ(testsupport::TempDir::tree(root + "/UDID"), complete);
        }
        // Nothing of the run is left beside the backup.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 1);
        ASSERT_TRUE(extract("HomeDomain", "Library/SMS/sms.db")) << host.message;
        EXPECT_EQ(testsupport::TempDir::read(dir.file("dest/sms.db")), fits ? "newer messages" : "messages");
        std::filesystem::remove(dir.file("dest/sms.db"));
    }

    testsupport::TempDir dir;
    FakeBackupToolHost host;
    BackupToolDriver driver{
        host, BackupToolDriver::Settings{QUENBAR_BACKUP_TOOL, testsupport::kHangBound, std::chrono::seconds(2)}};
    std::string root = dir.file("Backup");
};

} // namespace

TEST_F(BackupToolIntegrationTest, BackUpAndExtract)
{
    writeDevice("");
    ASSERT_FALSE(driver.backupExists(root, ""));
    EXPECT_EQ(driver.getBackupDate(root, ""), 0);

    ASSERT_TRUE(driver.backupDevice(root)) << host.message;
    EXPECT_TRUE(driver.isBackupDone());
    EXPECT_TRUE(driver.backupExists(root, ""));
    EXPECT_NEAR(static_cast<double>(driver.getBackupDate(root, "UDID")), static_cast<double>(std::time(nullptr)), 60);
    EXPECT_FALSE(driver.isBackupEncrypted(root, ""));

    ASSERT_TRUE(extract("HomeDomain", "Library/SMS/sms.db")) << host.message;
    ASSERT_TRUE(extract("WirelessDomain", "Library/CallHistory/call_history.db")) << host.message;
    // The MMS parts and attachments land side by side in the destination.
    ASSERT_TRUE(extract("MediaDomain", "Library")) << host.message;
    EXPECT_EQ(destination(), (std::vector<std::string>{"12-1.jpg", "IMG_1.jpeg", "call_history.db", "sms.db"}));
    EXPECT_EQ(testsupport::TempDir::read(dir.file("dest/sms.db")), "messages");
    EXPECT_EQ(testsupport::TempDir::read(dir.file("dest/IMG_1.jpeg")), "attachment");

    // Extracting again replaces the earlier copy instead of tripping over it.
    ASSERT_TRUE(extract("HomeDomain", "Library/SMS/sms.db")) << host.message;

    EXPECT_FALSE(extract("HomeDomain", "Library/Notes/notes.sqlite"));
    EXPECT_EQ(host.code, iOSDeviceErrorExtraction);
    EXPECT_EQ(host.message.compare(0, kPath.size(), kPath), 0) << host.message;
    EXPECT_EQ(host.message.substr(host.message.size() - 13), "/notes.sqlite");
}

TEST_F(BackupToolIntegrationTest, EncryptedBackupNeedsTheRightPassword)
{
    writeDevice("<key>BackupEncrypted</key><true/><key>BackupPassword</key><string>my pass</string>");
    ASSERT_TRUE(driver.backupDevice(root)) << host.message;
    EXPECT_TRUE(driver.isBackupEncrypted(root, ""));

    for (const std::optional<std::string>& wrong :
         {std::optional<std::string>("my pas"), std::optional<std::string>()}) {
        host.code = 0;
        EXPECT_FALSE(extract("HomeDomain", "Library/SMS/sms.db", wrong));
        EXPECT_EQ(host.code, iOSDeviceErrorEncryptedBackup);
        EXPECT_EQ(host.message, kEncrypted);
    }
    EXPECT_TRUE(destination().empty());

    ASSERT_TRUE(extract("HomeDomain", "Library/SMS/sms.db", std::string("my pass"))) << host.message;
    ASSERT_TRUE(extract("MediaDomain", "Library", std::string("my pass"))) << host.message;
    EXPECT_EQ(destination(), (std::vector<std::string>{"12-1.jpg", "IMG_1.jpeg", "sms.db"}));
    EXPECT_EQ(testsupport::TempDir::read(dir.file("dest/12-1.jpg")), "picture");
}

// Where the backups folder's file system gives no lock, or an exclusive one
// only on a file open for writing (NFS), quenbar-backup still makes backups,
// each taking the last one's place, and items are read out of them.
TEST_F(BackupToolIntegrationTest, WhereLocksFailBackupsAreMadeAndRead)
{
    writeDevice("");
    BackupToolDriver faulty{host, BackupToolDriver::Settings{QUENBAR_BACKUP_TOOL_LOCK_FAULTS, testsupport::kHangBound,
                                                             std::chrono::seconds(2)}};
    for (const auto kind : testsupport::LockFaults::failing()) {
        const std::string name = testsupport::LockFaults::name(kind);
        SCOPED_TRACE(name);
        ::setenv(testsupport::LockFaults::kEnvironment, name.c_str(), 1);
        dir.write("devices/UDID/BackupSource/HomeDomain/Library/SMS/sms.db", "messages " + name);
        ASSERT_TRUE(faulty.backupDevice(root)) << host.message;
        ASSERT_TRUE(
            faulty.extractFromBackup("HomeDomain", "Library/SMS/sms.db", dir.file("dest"), std::nullopt, root, ""))
            << host.message;
        EXPECT_EQ(testsupport::TempDir::read(dir.file("dest/sms.db")), "messages " + name);
    }
}

TEST_F(BackupToolIntegrationTest, DataThatDoesNotReadIsADamagedBackupNeverAWrongPassword)
{
    const std::string damaged = "Quenbar cannot read HomeDomain/Library/SMS/sms.db from the device's backup: the "
                                "backup is damaged or incomplete. Click Refresh to make a new backup and try again. "
                                "Details : ";
    const std::string data = root + "/UDID/" + backupformat::Mbdb::fileNameFor("HomeDomain", "Library/SMS/sms.db");
    struct Case {
        const char* what;
        std::optional<std::string> password;
        std::function<void()> damage;
        std::string reason;
    };
    const Case cases[] = {
        {"a file missing from the backup", std::nullopt, [&] { std::filesystem::remove(data); },
         "the data of HomeDomain-Library/SMS/sms.db is missing (" + data + ")"},
        {"an encrypted file cut short", "my pass", [&] { std::filesystem::resize_file(data, 10); },
         "HomeDomain-Library/SMS/sms.db: the encrypted data is damaged (bad length or padding)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeDevice(c.password ? "<key>BackupEncrypted</key><true/><key>BackupPassword</key><string>" + *c.password +
                                     "</string>"
                               : "");
        ASSERT_TRUE(driver.backupDevice(root)) << host.message;
        c.damage();
        EXPECT_FALSE(extract("HomeDomain", "Library/SMS/sms.db", c.password));
        EXPECT_EQ(host.code, iOSDeviceErrorExtraction);
        EXPECT_EQ(host.message, damaged + c.reason);
        EXPECT_TRUE(destination().empty());
    }
    // A wrong password for that encrypted backup is still one.
    EXPECT_FALSE(extract("HomeDomain", "Library/SMS/sms.db", std::string("my pas")));
    EXPECT_EQ(host.code, iOSDeviceErrorEncryptedBackup);
}

TEST_F(BackupToolIntegrationTest, RestorePutsTheBackupBackOnTheDeviceAndNothingElse)
{
    const std::string encrypted = "<key>BackupEncrypted</key><true/><key>BackupPassword</key><string>";
    for (const std::optional<std::string>& password :
         {std::optional<std::string>(), std::optional<std::string>("pw")}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        writeDevice(password ? encrypted + *password + "</string>" : "");
        ASSERT_TRUE(driver.backupDevice(root)) << host.message;
        dir.write("devices/UDID/BackupSource/HomeDomain/Library/SMS/sms.db", "changed");
        dir.write("devices/UDID/BackupSource/HomeDomain/Library/Notes/new.db", "new");
        const auto sms = [&] {
            return testsupport::TempDir::read(dir.file("devices/UDID/BackupSource/HomeDomain/Library/SMS/sms.db"));
        };

        if (password) {
            // The backup's password opens it, not the one the device has now;
            // without it, or with another, the device stays as it is.
            writeDevice(encrypted + "since changed</string>");
            for (const std::optional<std::string>& wrong :
                 {std::optional<std::string>(), std::optional<std::string>("since changed")}) {
                EXPECT_FALSE(driver.restoreFromBackup(root, "UDID", wrong));
                EXPECT_EQ(host.code, iOSDeviceErrorBackup);
                EXPECT_EQ(sms(), "changed");
            }
        }
        ASSERT_TRUE(driver.restoreFromBackup(root, "UDID", password)) << host.message;
        EXPECT_EQ(sms(), "messages");
        EXPECT_EQ(testsupport::TempDir::read(
                      dir.file("devices/UDID/BackupSource/WirelessDomain/Library/CallHistory/call_history.db")),
                  "calls");
        EXPECT_FALSE(std::filesystem::exists(dir.file("devices/UDID/BackupSource/HomeDomain/Library/Notes")));
    }

    // A backup that cannot be read leaves the device as it is.
    EXPECT_FALSE(driver.restoreFromBackup(root, "NOBODY", std::nullopt));
    EXPECT_EQ(host.code, iOSDeviceErrorBackup);
    EXPECT_EQ(testsupport::TempDir::read(dir.file("devices/UDID/BackupSource/HomeDomain/Library/SMS/sms.db")),
              "messages");
}

TEST_F(BackupToolIntegrationTest, RemovingTrackingDataRestoresWithoutItAndBacksUpAgainOnceTheDeviceIsBack)
{
    const std::string tracking = "devices/UDID/BackupSource/RootDomain/Library/Caches/locationd/consolidated.db";
    dir.write(tracking, "where I was");
    writeDevice("");
    ASSERT_TRUE(driver.backupDevice(root)) << host.message;
    BackupToolDriver::Settings settings = trackingRemovalSettings();
    ASSERT_TRUE(std::filesystem::exists(root + "/UDID/" + settings.trackingEntry));

    // Only iOS 4 devices.
    BackupToolDriver remover(host, settings);
    EXPECT_FALSE(remover.removeTrackingData(root, std::nullopt));
    EXPECT_EQ(host.message, "Sorry, this feature is only available for iOS 4 !");
    EXPECT_TRUE(std::filesystem::exists(dir.file(tracking)));

    host.iosMajor = 4;
    bool removed = false;
    std::thread worker([&] { removed = remover.removeTrackingData(root, std::nullopt); });
    // The device restarts once the restore has taken the file off it.
    const bool restored = testsupport::pollUntil([&] { return !std::filesystem::exists(dir.file(tracking)); },
                                                 std::chrono::milliseconds(10));
    ++*host.connections;
    worker.join();
    ASSERT_TRUE(restored);
    ASSERT_TRUE(removed) << host.message;
    EXPECT_EQ(host.statusText, "Tracking Data Successfully Removed !");
    EXPECT_EQ(testsupport::TempDir::read(dir.file("devices/UDID/BackupSource/HomeDomain/Library/SMS/sms.db")),
              "messages");
    // The new backup holds everything but the tracking data.
    EXPECT_FALSE(std::filesystem::exists(root + "/UDID/" + settings.trackingEntry));
    EXPECT_TRUE(extract("HomeDomain", "Library/SMS/sms.db")) << host.message;

    // A device that does not come back is not backed up again.
    dir.write(tracking, "where I was");
    ASSERT_TRUE(driver.backupDevice(root));
    settings.restartTimeout = std::chrono::milliseconds(50);
    host.statusText.clear();
    BackupToolDriver impatient(host, settings);
    EXPECT_FALSE(impatient.removeTrackingData(root, std::nullopt));
    EXPECT_EQ(host.code, iOSDeviceErrorBackup);
    EXPECT_TRUE(host.statusText.empty());
    EXPECT_TRUE(std::filesystem::exists(root + "/UDID/" + settings.trackingEntry));
}

TEST_F(BackupToolIntegrationTest, ABackupThatFillsTheDiskKeepsTheLastCompleteBackupAndSaysTheDiskIsFull)
{
    for (const fulldisks::Disk& size : fulldisks::disks())
        backUpTwiceOnto(size, false);
}

// Where the disk makes no hard links (exFAT or FAT through FUSE), the copy of
// the last complete backup takes its whole room: a disk on which linked data
// files would let the next backup begin (and fill it) cannot hold it, and the
// run stops before it writes anything; one with room for two backups holds it.
TEST_F(BackupToolIntegrationTest, WhereTheDiskMakesNoLinksABackupNeedsRoomForAWholeCopyOfTheLast)
{
    const std::vector<fulldisks::Disk> disks = {
        {"room for a backup and a third", fulldisks::kData + fulldisks::kData / 3, "The backup needs "},
        {"room for two backups", 2 * fulldisks::kData + fulldisks::kData / 2, ""}};
    for (const fulldisks::Disk& size : disks)
        backUpTwiceOnto(size, true);
}

TEST_F(BackupToolIntegrationTest, RecordEscapingTheItemIsRefused)
{
    testsupport::HandBuiltBackup::write(root, "UDID",
                                        {{"MediaDomain", "Library/SMS/Parts/00/1.jpg", "fine"},
                                         {"MediaDomain", "Library/../../../../escaped.jpg", "bad"}});
    EXPECT_FALSE(extract("MediaDomain", "Library"));
    EXPECT_EQ(host.code, iOSDeviceErrorExtraction);
    EXPECT_TRUE(destination().empty());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename(), "escaped.jpg") << entry.path();
}

TEST_F(BackupToolIntegrationTest, HangingToolIsEndedAtTheTimeOut)
{
    writeDevice("");
    ASSERT_TRUE(driver.backupDevice(root)) << host.message;
    // The data of sms.db becomes a pipe that nobody writes to: the tool waits on it
    // for ever, so even a busy machine meets the short time-out below.
    const std::string data = root + "/UDID/" + backupformat::Mbdb::fileNameFor("HomeDomain", "Library/SMS/sms.db");
    ASSERT_TRUE(std::filesystem::remove(data));
    ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);

    BackupToolDriver impatient(host, BackupToolDriver::Settings{QUENBAR_BACKUP_TOOL, std::chrono::milliseconds(500),
                                                                std::chrono::milliseconds(200)});
    host.message = "earlier error";
    EXPECT_FALSE(
        impatient.extractFromBackup("HomeDomain", "Library/SMS/sms.db", dir.file("dest"), std::nullopt, root, ""));
    EXPECT_EQ(host.code, iOSDeviceErrorExtraction);
    EXPECT_EQ(host.message, kCommandFailed + "earlier error");
    EXPECT_TRUE(destination().empty());

    // The other items of the backup are still there for the next extraction,
    // given the time an extraction may take.
    ASSERT_TRUE(extract("WirelessDomain", "Library/CallHistory/call_history.db")) << host.message;
}
