#include "device/UploadRecords.h"

#include "support/LockFaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

// What a sweep of `folder` asks to remove, answering `removed`.
std::vector<std::string> sweep(const UploadRecords& records, const std::string& folder, bool removed = true)
{
    std::vector<std::string> asked;
    records.sweep(folder, [&](const std::string& partial) {
        asked.push_back(partial);
        return removed;
    });
    return asked;
}

} // namespace

// A sweep asks only for the partial files of its place and folder whose
// record nobody holds; a record goes once its file is gone. Whatever else
// bears a record's name (a FIFO, a link, a broken record) is never taken for
// one, and a sweep never waits on it.
TEST(UploadRecords, ASweepTakesOnlyTheFreeRecordsOfItsPlaceAndFolder)
{
    TempDir dir;
    const std::string folder = dir.file("Uploads");
    const UploadRecords media(folder, "0a1b2c", "media");
    const UploadRecords root(folder, "0a1b2c", "root");

    const UploadRecords::Upload held = media.begin("/Up/held.bin");
    const std::string left = media.begin("/Up/left.bin").partialPath(); // let go, not forgotten
    media.begin("/Up/done.bin").forget();
    root.begin("/Up/other-place.bin");
    media.begin("/Elsewhere/other-folder.bin");
    // A second upload to a name gets a partial file of its own.
    const std::string again = media.begin("/Up/held.bin").partialPath();
    EXPECT_NE(again, held.partialPath());
    EXPECT_EQ(std::filesystem::path(held.partialPath()).parent_path(), "/Up");

    const std::string records = dir.file("Uploads/0a1b2c/");
    ASSERT_EQ(::mkfifo((records + "0000000000000001.upload").c_str(), 0600), 0);
    std::filesystem::create_symlink(records + "0000000000000003.upload", records + "0000000000000002.upload");
    dir.write("Uploads/0a1b2c/0000000000000003.upload", "not a record");

    std::vector<std::string> asked = sweep(media, "/Up", false);
    std::sort(asked.begin(), asked.end());
    std::vector<std::string> free = {left, again};
    std::sort(free.begin(), free.end());
    EXPECT_EQ(asked, free);
    // Not removed: asked again, and then gone with their records.
    EXPECT_EQ(sweep(media, "/Up").size(), 2u);
    EXPECT_TRUE(sweep(media, "/Up").empty());
    // The broken record went; the FIFO and the link were left alone.
    EXPECT_FALSE(std::filesystem::exists(records + "0000000000000003.upload"));
    EXPECT_TRUE(std::filesystem::is_fifo(records + "0000000000000001.upload"));
    EXPECT_TRUE(std::filesystem::is_symlink(records + "0000000000000002.upload"));

    EXPECT_EQ(sweep(root, "/Up").size(), 1u);
    EXPECT_EQ(sweep(media, "/Elsewhere").size(), 1u);
}

// Records are kept per device, under a name the device's identifier cannot
// lead out of the records folder.
TEST(UploadRecords, ADevicesRecordsStayInTheRecordsFolder)
{
    TempDir dir;
    const UploadRecords records(dir.file("Uploads"), "../../escape", "media");
    records.begin("/a.bin");
    EXPECT_FALSE(std::filesystem::exists(dir.file("escape")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("../escape")));
    std::vector<std::string> devices;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("Uploads")))
        devices.push_back(entry.path().filename().string());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].find('/'), std::string::npos);
    EXPECT_NE(devices[0], "..");
    EXPECT_EQ(sweep(records, "/").size(), 1u);
    EXPECT_EQ(sweep(UploadRecords(dir.file("Uploads"), "another", "media"), "/").size(), 0u);
}

// Where the file system of the records gives no lock, or an exclusive one
// only on a file open for writing (NFS), an upload keeps one record, which
// goes once it is forgotten: none is left for a name it could not hold. A
// record left by an upload cut off goes with the next sweep where its lock
// can be taken, else once it has stood unchanged for a day; one held stays.
TEST(UploadRecords, WhereLocksFailEachUploadKeepsOneRecordAndWhatIsLeftGoesOnceLeft)
{
    for (const auto kind : testsupport::LockFaults::failing()) {
        const bool takenAtOnce = testsupport::LockFaults::locksFilesOpenForWriting(kind);
        SCOPED_TRACE(testsupport::LockFaults::name(kind));
        TempDir dir;
        const testsupport::LockFaults faults(kind);
        const UploadRecords records(dir.file("Uploads"), "0a1b2c", "media");
        const std::string folder = dir.file("Uploads/0a1b2c");
        const auto recordCount = [&] {
            return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
        };

        UploadRecords::Upload done = records.begin("/Up/done.bin");
        EXPECT_EQ(recordCount(), 1);
        done.forget();
        EXPECT_EQ(recordCount(), 0);

        const UploadRecords::Upload held = records.begin("/Up/held.bin");
        const std::string left = records.begin("/Up/left.bin").partialPath();
        EXPECT_EQ(recordCount(), 2);
        EXPECT_EQ(sweep(records, "/Up"), takenAtOnce ? std::vector<std::string>{left} : std::vector<std::string>{});
        if (!takenAtOnce) {
            // A day later, for the record left alone.
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (TempDir::read(entry.path().string()).find("/Up/left.bin") != std::string::npos) {
                    ASSERT_TRUE(testsupport::LockFaults::dateBack(entry.path()));
                }
            }
            EXPECT_EQ(sweep(records, "/Up"), std::vector<std::string>{left});
        }
        EXPECT_EQ(recordCount(), 1);
    }
}
