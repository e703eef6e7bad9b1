/*
 * Builds demo devices into temporary folders and checks them from two sides: through the simulated
 * device's services, as a client would see them, and directly on disk. The helpers reduce
 * databases, AFC files, AMR recordings and pictures to values that are easy to compare. On
 * unreadable input they return -1, empty text or a zero count, so that the checks fail instead of
 * passing by accident. The last test uses tiny sources of its own to show what a rebuild and a
 * failed build leave behind.
 */
#include "app/DemoDeviceBuilder.h"

#include "platform/Paths.h"
#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"

#include "support/ManualDispatcher.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace platform::mobiledevice;
using testsupport::TempDir;

namespace {
const std::string kDemoUdid = "e4f1c2a79b3d58061f2e4a9c7b1d3e5f80a2c4e6";

// Runs a query that yields one number. The result is -1 when the database cannot be opened, the
// SQL does not compile or no row comes back, which differs from a real count of 0.
long long countRows(const std::string& database, const char* sql)
{
    sqlite3* db = nullptr;
    long long count = -1;
    sqlite3_stmt* statement = nullptr;
    // Opening read-only keeps SQLite from creating a missing file, so an absent database gives -1
    // and not an empty one. The order matters: the statement needs the open handle, and the step
    // needs the statement.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    // Finalizing comes first, because sqlite3_close refuses a connection that still has
    // statements. Both calls accept null, so the failure paths can end here too.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// Reads a whole file in pieces of up to 64 KiB. A file that cannot be opened gives the same empty
// string as an empty file, so callers that need content must check for it.
std::string readAll(AfcConnection& afc, const std::string& path)
{
    AfcFileHandle handle = 0;
    std::string contents;
    if (!afc.openFile(path, AfcOpenMode::ReadOnly, handle))
        return contents;
    char buffer[65536];
    std::size_t done = 0;
    // A successful read of zero bytes marks the end of the file; without the check on done the
    // loop would not stop there.
    while (afc.readFile(handle, buffer, sizeof buffer, done) && done > 0)
        contents.append(buffer, done);
    afc.closeFile(handle);
    return contents;
}

std::vector<std::string> entries(AfcConnection& afc, const std::string& path)
{
    std::vector<std::string> names;
    afc.readDirectory(path, names);
    // The directory's own two entries are dropped so that sizes count real content: eight photos
    // give 8, not 10.
    std::erase_if(names, [](const std::string& name) { return name == "." || name == ".."; });
    std::sort(names.begin(), names.end());
    return names;
}

// Opens AFC on a service that was started inside a session, then works without the session. The
// startService call in the argument runs before this body, so it still has the caller's session,
// which is stopped here even when the service is null. Callers must therefore start a new session
// before they ask for the next service.
std::shared_ptr<AfcConnection> openService(Device& device, const std::shared_ptr<Service>& service)
{
    device.stopSession();
    return service ? device.openAfc(service) : nullptr;
}

struct AmrLength {
    double seconds = -1; // every frame; -1 when one cannot be read
    double speech = 0;   // the frames that carry speech, not silence
};

// The length of an AMR-NB file: after the "#!AMR\n" header each 20 ms frame
// is a header byte and the bytes its type gives (speech modes 0 to 7, the
// comfort noise of silences, or nothing at all).
AmrLength amrLength(const std::string& bytes)
{
    static const std::size_t kFrameBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
    // A size of 0 in the table above does not say whether a type is allowed. This table does: type
    // 15 is a frame without data, while types 9 to 14 make the whole file unreadable.
    static const bool kKnown[16] = {true, true,  true,  true,  true,  true,  true,  true,
                                    true, false, false, false, false, false, false, true};
    if (bytes.compare(0, 6, "#!AMR\n") != 0)
        return {};
    std::size_t at = 6;
    int frames = 0, speech = 0;
    while (at < bytes.size()) {
        const auto header = static_cast<unsigned char>(bytes[at]);
        // The type sits in bits 3 to 6. A header of 0x3c gives 0x3c >> 3 = 7, which means 31 bytes
        // after the header and 32 for the frame.
        const unsigned type = (header >> 3) & 0x0f;
        // The bits in 0x83 must be zero, which also catches a walk that has lost the frame
        // boundaries. The last frame may end exactly at the end of the file, but a cut-off one
        // rejects the whole recording.
        if ((header & 0x83) != 0 || !kKnown[type] || at + 1 + kFrameBytes[type] > bytes.size())
            return {};
        at += 1 + kFrameBytes[type];
        ++frames;
        speech += type < 8 ? 1 : 0;
    }
    // 50 frames make 1.0 s. A file with nothing after its header gives 0 for both lengths, not -1.
    return {frames * 0.02, speech * 0.02};
}

// Enough colors that the picture cannot be a flat fill or a plain gradient.
int distinctColors(const QImage& image)
{
    // Scaling limits the work to 64 x 48 = 3072 pixels. The mask below drops alpha and the low
    // four bits of each channel, so 0x123456 counts as 0x103050 and slight noise does not pass for
    // extra colors.
    const QImage small = image.scaled(64, 48);
    std::set<QRgb> colors;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            colors.insert(small.pixel(x, y) & 0xf0f0f0);
    return int(colors.size());
}
} // namespace

TEST(DemoDeviceBuilder, TheDemoDeviceIsAJailbrokenIPhone4SWithPhotosFilesAndApps)
{
    TempDir devices;
    DemoDeviceBuilder builder;
    ASSERT_EQ(builder.build(devices.path()), kDemoUdid) << builder.errorText();

    testsupport::ManualDispatcher dispatcher;
    SimulatedDeviceManager manager(devices.path(), dispatcher);
    std::shared_ptr<Device> device;
    ASSERT_TRUE(manager.subscribe([&](const std::shared_ptr<Device>& arrived, DeviceMessage) { device = arrived; }));
    // The arrival comes through the dispatcher, so pending work has to run before the device is
    // checked.
    dispatcher.runPending();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->identifier(), kDemoUdid);
    ASSERT_TRUE(device->connect() && device->validatePairing() && device->startSession());
    EXPECT_EQ(platform::plistStringValue(device->copyValue("ProductVersion").get()), "6.1.3");
    EXPECT_EQ(platform::plistStringValue(device->copyValue("DeviceClass").get()), "iPhone");
    EXPECT_EQ(platform::plistStringValue(device->copyValue("UniqueDeviceID").get()), kDemoUdid);

    // Jailbroken: the root file system is served, with the media partition in its place.
    auto root = openService(*device, device->startService("com.apple.afc2"));
    ASSERT_TRUE(root);
    AfcInfo info;
    ASSERT_TRUE(root->deviceInfo(info));
    EXPECT_EQ(info["Model"], "iPhone4,1");
    ASSERT_TRUE(root->fileInfo("/etc", info));
    // fileInfo describes the link itself, whereas reading /etc/fstab below goes through it to the
    // target.
    EXPECT_EQ(info["st_ifmt"], "S_IFLNK");
    EXPECT_FALSE(readAll(*root, "/etc/fstab").empty());
    EXPECT_EQ(entries(*root, "/var/mobile/Media/DCIM/100APPLE").size(), 8u);

    ASSERT_TRUE(device->startSession());
    auto media = openService(*device, device->startService("com.apple.afc"));
    ASSERT_TRUE(media);
    for (const char* folder : {"/Books", "/Downloads"})
        EXPECT_FALSE(entries(*media, folder).empty()) << folder;
    EXPECT_TRUE(media->fileInfo("/com.apple.itunes.lock_sync", info));
    std::set<std::string> photos;
    for (const std::string& name : entries(*media, "/DCIM/100APPLE")) {
        SCOPED_TRACE(name);
        const std::string bytes = readAll(*media, "/DCIM/100APPLE/" + name);
        const QImage image = QImage::fromData(QByteArray::fromStdString(bytes), "JPG");
        ASSERT_FALSE(image.isNull());
        // Cross-multiplying tests for 4:3 without rounding: 1600 x 1200 gives 4800 on both sides.
        EXPECT_EQ(image.width() * 3, image.height() * 4);
        EXPECT_GT(distinctColors(image), 24);
        // The set is keyed by the full file contents, so two identical photos would collapse into
        // one and the count after the loop would fall below 8.
        photos.insert(bytes);
        ASSERT_TRUE(media->fileInfo("/DCIM/100APPLE/" + name, info));
        // AFC gives the time in nanoseconds, and the bounds are in seconds. 1360000000000000000
        // becomes 1360000000, which lies within the year.
        const long long taken = std::stoll(info["st_mtime"]) / 1000000000;
        EXPECT_GE(taken, 1356998400); // 2013
        EXPECT_LT(taken, 1388534400);
    }
    EXPECT_EQ(photos.size(), 8u) << "every photo differs";

    ASSERT_TRUE(device->startSession());
    const auto apps = device->lookupApplications();
    int userApps = 0;
    for (const char* id : {"com.fernleaf.TrailNotes", "com.mosslight.Readwell", "com.apple.mobilesafari"}) {
        SCOPED_TRACE(id);
        // The item is borrowed from the dictionary that apps owns, so it is not freed here and
        // must not outlive apps.
        plist_t app = plist_dict_get_item(apps.get(), id);
        ASSERT_TRUE(app);
        // For a user app, openService stopped the session in the round before, so each round
        // starts one before asking for the icon.
        ASSERT_TRUE(device->startSession());
        const auto icon = device->iconPNGData(id);
        ASSERT_EQ(icon.outcome, platform::mobiledevice::IconOutcome::Delivered);
        const QImage image = QImage::fromData(QByteArray::fromStdString(icon.png), "PNG");
        EXPECT_EQ(image.size(), QSize(114, 114));
        // Apps of another type skip the container check. The final count of 2 shows that the skip
        // did not swallow a user app.
        if (platform::plistString(app, "ApplicationType") != "User")
            continue;
        ++userApps;
        auto container = openService(*device, device->startHouseArrestService(id));
        ASSERT_TRUE(container);
        EXPECT_GE(entries(*container, "/Documents").size(), 2u);
    }
    EXPECT_EQ(userApps, 2);
}

TEST(DemoDeviceBuilder, EverySourceIsInTheBuiltDeviceAndSqlBecomesADatabase)
{
    TempDir devices;
    DemoDeviceBuilder builder;
    const std::string udid = builder.build(devices.path());
    ASSERT_FALSE(udid.empty()) << builder.errorText();
    const fs::path sources = platform::Paths::resource("demo-device");
    const fs::path built = fs::path(devices.path()) / udid;
    int databases = 0;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        const fs::path relative = fs::relative(entry.path(), sources);
        if (entry.path().extension() != ".sql") {
            // symlink_status looks at the link itself. A link whose target does not exist on this
            // computer still counts as copied, where a plain exists() would follow it and fail.
            EXPECT_TRUE(fs::exists(fs::symlink_status(built / relative))) << relative;
            continue;
        }
        // stem() removes just the last extension, so sms.db.sql is expected as sms.db in the same
        // folder.
        const fs::path database = built / relative.parent_path() / relative.stem();
        EXPECT_FALSE(fs::exists(built / relative)) << relative;
        // sqlite_master has a row for each table or index, so a database in which no SQL took
        // effect gives 0, and a missing one -1.
        EXPECT_GT(countRows(database.string(), "SELECT count(*) FROM sqlite_master"), 0) << relative;
        ++databases;
    }
    // Without this, a source folder with no SQL files would pass the test without checking a
    // single database.
    EXPECT_GT(databases, 0);
}

TEST(DemoDeviceBuilder, EachVoicemailIsSpeechAsLongAsItsRecordSays)
{
    TempDir devices;
    DemoDeviceBuilder builder;
    const std::string udid = builder.build(devices.path());
    ASSERT_FALSE(udid.empty()) << builder.errorText();
    const std::string folder = devices.path() + "/" + udid + "/BackupSource/HomeDomain/Library/Voicemail/";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((folder + "voicemail.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ROWID, duration FROM voicemail", -1, &rows, nullptr), SQLITE_OK);
    int voicemails = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        const std::string file = std::to_string(sqlite3_column_int64(rows, 0)) + ".amr";
        SCOPED_TRACE(file);
        // The audio file is named after the row's ROWID. One that is missing or malformed has 0 s
        // of speech and fails the next check.
        const AmrLength length = amrLength(TempDir::read(folder + file));
        EXPECT_GE(length.speech, 1.0);
        // The record may differ from the audio by up to a second: 632 frames last 12.64 s and
        // match a duration of 12, but 13.02 s would not.
        EXPECT_NEAR(length.seconds, sqlite3_column_double(rows, 1), 1.0);
        ++voicemails;
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    EXPECT_GT(voicemails, 0);
}

TEST(DemoDeviceBuilder, ARebuildReplacesTheDeviceAndAFailedOneKeepsIt)
{
    TempDir sources;
    sources.write("device.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Values</key><dict>
<key>UniqueDeviceID</key><string>00000000000000000000000000000000000000aa</string>
</dict></dict></plist>)");
    sources.write("BackupSource/HomeDomain/Library/SMS/sms.db.sql",
                  "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT);"
                  "INSERT INTO message (text) VALUES ('Hi'), ('See you at 7');");
    TempDir devices;
    DemoDeviceBuilder builder(sources.path());
    const std::string udid = builder.build(devices.path());
    ASSERT_EQ(udid, "00000000000000000000000000000000000000aa") << builder.errorText();
    const fs::path device = fs::path(devices.path()) / udid;
    EXPECT_EQ(
        countRows((device / "BackupSource/HomeDomain/Library/SMS/sms.db").string(), "SELECT count(*) FROM message"), 2);
    // No source names this folder, so the builder has to create it itself.
    EXPECT_TRUE(fs::is_directory(device / "Media/DCIM/100APPLE")) << "no root file system: Media stays a folder";
    devices.write(udid + "/Media/left-over.txt", "from the last run");

    EXPECT_EQ(builder.build(devices.path()), udid);
    // The planted file shows that a rebuild replaces the old device folder and does not merge into
    // it.
    EXPECT_FALSE(fs::exists(device / "Media/left-over.txt"));

    sources.write("Apps/broken.db.sql", "CREATE TABLE t (;");
    // The unfinished CREATE TABLE cannot run, so the build returns an empty identifier and names
    // the source in its error text. The device from the build before must survive.
    EXPECT_EQ(builder.build(devices.path()), "");
    EXPECT_NE(builder.errorText().find("broken.db.sql"), std::string::npos) << builder.errorText();
    EXPECT_TRUE(fs::exists(device / "BackupSource/HomeDomain/Library/SMS/sms.db"));
    // Only the device is left in the folder, no half-built copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(devices.path()), fs::directory_iterator()), 1);

    sources.write("device.plist", "<plist version=\"1.0\"><dict/></plist>");
    EXPECT_EQ(builder.build(devices.path()), "");
    EXPECT_FALSE(builder.errorText().empty());
}
