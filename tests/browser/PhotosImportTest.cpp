/*
 * Runs the photo import against a simulated device, from the listing and the thumbnail cache to
 * copying, dragging out and opening photos. Workers read the device in the background, and their
 * results reach the handler through a dispatcher that runs just when a test runs it. A test
 * therefore waits with runUntil() for a result, or with waitForAll() and then runPending() where
 * it must know that nothing more will come. Rows follow the sorted paths, so a photo added in a
 * later folder comes after the fixture's three.
 */
#include "browser/ExifThumbnail.h"
#include "browser/QBCameraInterfaceHandler.h"
#include "browser/ui/QBIKCameraDeviceView.h"

#include "../platform/SimulatedDeviceTestBase.h"
#include "support/ExifJpeg.h"
#include "support/FileSizeLimit.h"
#include "support/HangBound.h"
#include "support/ManualDispatcher.h"
#include "support/QuietWorkspace.h"
#include "support/RecordingMainWindow.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/ScriptedOpenPanel.h"

#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "uibase/NoMediaLibrary.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>

namespace {

using platform::mobiledevice::SimulatedDevice;
using platform::mobiledevice::SimulatedFaultSettings;

// A picture of one colour, 64 x 48. The same colour gives the same bytes on each call, so tests
// compare a copied file with a fresh jpeg() instead of keeping the original.
std::string jpeg(Qt::GlobalColor color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes.toStdString();
}

// A camera photo: the picture, with a smaller one of another colour in its
// EXIF block, and `tail` bytes after its end as a large photo has.
std::string cameraJpeg(Qt::GlobalColor color, Qt::GlobalColor embeddedColor, std::size_t tail)
{
    return testsupport::withEmbeddedThumbnail(jpeg(color), jpeg(embeddedColor)) + std::string(tail, '\0');
}

// Records the paths instead of starting a program and reports success for each.
class OpeningWorkspace : public testsupport::QuietWorkspace {
public:
    bool openFile(const QString& path) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};

class PhotosImportTest : public SimulatedDeviceTestBase {
protected:
    // Small enough for one file of this size to fill a device's share of the cache, yet with ample
    // room for the three thumbnails of the fixture.
    static constexpr std::uint64_t kCacheCap = 64 * 1024;

    PhotosImportTest()
    {
        iPodHandler::setSharedInstance(&media);
        // Three of these five files are photos to be listed: the text file and the hidden folder
        // must be passed over. Two of the three have the same name in different folders, which the
        // tests of the cache, of replacing and of opening rely on.
        fixture.writeFile("Media/DCIM/100APPLE/IMG_0001.JPG", jpeg(Qt::red));
        fixture.writeFile("Media/DCIM/100APPLE/IMG_0002.JPG", jpeg(Qt::green));
        fixture.writeFile("Media/DCIM/100APPLE/notes.txt", "not a photo");
        fixture.writeFile("Media/DCIM/101APPLE/IMG_0001.JPG", jpeg(Qt::blue));
        fixture.writeFile("Media/DCIM/.hidden/IMG_0009.JPG", jpeg(Qt::blue));
        device = plugIn();
        QDir().mkpath(destination());
    }
    ~PhotosImportTest() override
    {
        // The workers of a listing still under way use this fixture's device
        // and dispatcher: they end before it goes.
        handler.clear();
        EXPECT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
        // The shared handler is a member of this fixture, so the global pointer has to be cleared
        // before the member is destroyed.
        iPodHandler::setSharedInstance(nullptr);
    }

    QString destination() const { return QString::fromStdString(dir.path()) + QStringLiteral("/Imported"); }

    void list()
    {
        handler.loadPhotos();
        // Waits for the fixture's three thumbnails. A test may add files before it calls this as
        // long as they get none, as the film in the test of the loading bar does.
        ASSERT_TRUE(dispatcher.runUntil([&] { return handler.model().thumbnailCount() == 3; }));
    }
    // Imports into the destination, answering the replace questions as scripted.
    std::tuple<int, int, bool> import()
    {
        // The -1 marks an import that has not finished. Real counts are 0 or more, so the wait
        // below ends with the signal.
        std::tuple<int, int, bool> outcome{-1, -1, false};
        const QMetaObject::Connection finished = QObject::connect(
            &handler, &QBCameraInterfaceHandler::importFinished, &handler, [&](int imported, int failed, bool stopped) {
                outcome = {imported, failed, stopped};
            });
        handler.copySelectedPhotos();
        // copySelectedPhotos() asks for a folder and returns. The import starts when the panel is
        // ended with one, and the loading sheet must be up at once, before a worker has reported
        // anything.
        panel.end(true, {destination()});
        EXPECT_TRUE(window.isLoadingShown());
        EXPECT_FALSE(window.toolBarEnabled);
        EXPECT_TRUE(dispatcher.runUntil([&] { return std::get<0>(outcome) >= 0; }));
        // The signal can come before the last work posted to the dispatcher. That is run here, so
        // that the sheet and the tool bar are looked at in their final state.
        dispatcher.runPending();
        EXPECT_FALSE(window.isLoadingShown());
        EXPECT_TRUE(window.toolBarEnabled);
        // The slot writes to a local variable, so it must be gone before this call returns: a
        // later import would otherwise write to a dead one.
        QObject::disconnect(finished);
        return outcome;
    }
    // A file that cannot be opened gives an empty array, which is how a test sees that nothing was
    // left behind.
    QByteArray imported(const char* name) const
    {
        QFile file(destination() + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<SimulatedDevice> device;
    platform::UserDefaults defaults{dir.path() + "/Quenbar.plist"};
    testsupport::ManualDispatcher dispatcher;
    testsupport::ScriptedAlertPresenter alerts;
    OpeningWorkspace workspace;
    NoMediaLibrary media;
    testsupport::RecordingMainWindow window;
    QBAlertManager alertManager{alerts, dispatcher, [] { return QString(); }};
    QBLogsManager logs{defaults, dispatcher, nullptr, QString::fromStdString(dir.path() + "/logs"), "1.0", "12"};
    testsupport::ScriptedOpenPanel panel;
    // How many more file connections the device gives.
    std::atomic<int> connectionsLeft{1 << 20};
    // Declared last and so destroyed first, as it holds references to the members above. The
    // source function may run on a worker thread, which is why the counter it uses is atomic.
    QBCameraInterfaceHandler handler{
        {dispatcher, platform::Workers::sharedInstance(), window, alerts, alertManager, logs, panel, workspace,
         [this] {
             // fetch_sub() returns the value from before the subtraction. With 1 left, the first
             // call sees 1 and gets a connection, and the second sees 0 and gets none.
             if (connectionsLeft.fetch_sub(1) <= 0)
                 return QBCameraInterfaceHandler::Source{nullptr, fixture.udid()};
             return QBCameraInterfaceHandler::Source{open(*device), fixture.udid()};
         },
         QString::fromStdString(dir.path() + "/thumbs"), QString::fromStdString(dir.path() + "/tmp"),
         [this](const std::function<bool()>& done) { dispatcher.runUntil(done); }, kCacheCap}};
};

TEST_F(PhotosImportTest, ListsThePhotosOfEveryFolderWithThumbnailsCachedPerFile)
{
    list();
    const auto& photos = handler.model().photos();
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_EQ(photos[0].path, "/DCIM/100APPLE/IMG_0001.JPG");
    EXPECT_EQ(photos[2].path, "/DCIM/101APPLE/IMG_0001.JPG");
    const QImage thumbnail = handler.model().data(handler.model().index(0), Qt::DecorationRole).value<QImage>();
    EXPECT_LE(thumbnail.width(), PhotoListModel::kThumbnailSize);
    // Three files for three photos, although two of them are named IMG_0001.JPG: a cache file has
    // to be told apart by more than the photo's name.
    EXPECT_EQ(QDir(handler.thumbnailFolderOf(fixture.udid())).entryList(QDir::Files).size(), 3);

    // The next listing takes them from the cache, even when the files cannot be read.
    SimulatedFaultSettings faults;
    // The fault lies at offset 0, so not one byte of this photo can be read. The second list()
    // still waits for three thumbnails and can reach them just through the cache.
    faults.readError = SimulatedFaultSettings::OffsetFault{"/DCIM/100APPLE/IMG_0002.JPG", 0};
    device->faults().update([&](SimulatedFaultSettings& settings) { settings = faults; });
    handler.clear();
    list();
}

// A cache file cut short (a full disk, a kill during its save) decodes as a
// half-grey picture, and anything but a file there would hold the worker:
// either is removed and made again from the photo.
TEST_F(PhotosImportTest, ACacheFileThatIsNotWholeIsMadeAgain)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue}; // the photos' rows, in order
    list();
    // A thumbnail may be shown before its cache file is written. The files are counted and damaged
    // once no worker is busy with them.
    ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
    const QDir cache(handler.thumbnailFolderOf(fixture.udid()));
    const QStringList files = cache.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 3);
    // Halfway through the picture's data, after its headers.
    const auto cutShort = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        // FF DA is the marker that begins the picture's data. With the marker at 600 in a file of
        // 1000 bytes, the cut is at 600 + 400 / 2 = 800, so the headers are whole and the decoder
        // still gives a picture.
        const qsizetype scan = bytes.lastIndexOf("\xff\xda");
        ASSERT_GT(scan, 0);
        ASSERT_TRUE(file.resize(scan + (bytes.size() - scan) / 2));
    };
    // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here.
    // Code that opened the cache file without looking at its type would hang.
    const auto fifo = [](const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        ASSERT_TRUE(::unlink(name.constData()) == 0 && ::mkfifo(name.constData(), 0600) == 0);
    };
    // Both lambdas are wrapped in the same std::function type, because the elements of a braced
    // list in a loop must all have one type.
    for (const auto& [what, damage] : {std::pair{"cut short", std::function<void(const QString&)>(cutShort)},
                                       std::pair{"a FIFO", std::function<void(const QString&)>(fifo)}}) {
        SCOPED_TRACE(what);
        for (const QString& file : files)
            damage(cache.filePath(file));
        handler.clear();
        list();
        ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
        for (int row = 0; row < 3; ++row) {
            const QImage shown = handler.model().data(handler.model().index(row), Qt::DecorationRole).value<QImage>();
            // Looks close to the bottom edge, since a file cut short loses the lower part of its
            // picture while the top still looks right.
            const QColor bottom = shown.pixelColor(shown.width() / 2, shown.height() - 2);
            // Adds up the differences of the three channels and leaves some room for JPEG loss. A
            // mid grey in place of red would give about 127 + 128 + 128 = 383, far above 60.
            EXPECT_LT(std::abs(bottom.red() - colours[row].red()) + std::abs(bottom.green() - colours[row].green()) +
                          std::abs(bottom.blue() - colours[row].blue()),
                      60)
                << "row " << row << " ends in " << bottom.name().toStdString();
        }
        for (const QString& file : files) {
            QFile cached(cache.filePath(file));
            ASSERT_TRUE(cached.open(QIODevice::ReadOnly)) << "not made again";
            // FF D9 is the marker that ends a JPEG, so the file was written to its end.
            EXPECT_TRUE(cached.readAll().endsWith("\xff\xd9"));
        }
    }
}

// The thumbnails show the camera roll: only this user may look into the cache,
// also one an older version made by the umask.
TEST_F(PhotosImportTest, TheCacheIsThisUsersAlone)
{
    // With this umask a plain mkpath() gives a folder open to all for reading, mode 755. The cache
    // folder thus exists with too wide a mode before the handler first sees it, and the listing
    // has to narrow it.
    const mode_t umask = ::umask(022);
    const QString cache = QString::fromStdString(dir.path() + "/thumbs");
    ASSERT_TRUE(QDir().mkpath(cache));
    list();
    ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
    ::umask(umask);
    const QString deviceFolder = handler.thumbnailFolderOf(fixture.udid());
    // Gives the permission bits in octal, as in "700". For a path that cannot be examined it gives
    // an empty string, which matches none of the expected modes.
    const auto mode = [](const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? QString::number(status.st_mode & 07777, 8)
                                                                         : QString();
    };
    EXPECT_EQ(mode(cache), "700");
    EXPECT_EQ(mode(deviceFolder), "700");
    // Hidden files are included, so a temporary file left behind under a dotted name would break
    // the count of three.
    const QFileInfoList files = QDir(deviceFolder).entryInfoList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.size(), 3);
    for (const QFileInfo& file : files)
        EXPECT_EQ(mode(file.filePath()), "600") << file.fileName().toStdString();
}

TEST_F(PhotosImportTest, TheCacheKeepsEachDeviceUnderItsCapAndResetForgetsIt)
{
    // Older thumbnails of this device that push it over its cap, another
    // device's, and a loose file of no device.
    const QString mine = handler.thumbnailFolderOf(fixture.udid());
    const QString other = handler.thumbnailFolderOf("another-device");
    const QString loose = QString::fromStdString(dir.path() + "/thumbs/old.png");
    const auto write = [](const QString& path, qsizetype size) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        // The cache goes by the modification time to tell what was shown last. Thirty days back
        // makes this file older than the thumbnails made by the test.
        file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-30), QFileDevice::FileModificationTime);
    };
    // This file alone takes the whole cap, 65536 bytes, so the first thumbnail beside it puts the
    // device over. The other device's file is exactly at the cap and has to stay: a cap shared by
    // both folders would remove it.
    write(mine + "/stale.png", kCacheCap);
    write(other + "/theirs.png", kCacheCap);
    write(loose, 10);
    list();
    ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
    EXPECT_FALSE(QFile::exists(mine + "/stale.png")) << "the least recently shown goes first";
    EXPECT_EQ(QDir(mine).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(QFile::exists(other + "/theirs.png")) << "each device has a cap of its own";
    EXPECT_FALSE(QFile::exists(loose));

    // A reset removes the cache folder itself and so the other device's thumbnails too.
    handler.clearThumbnails();
    EXPECT_FALSE(QDir(QString::fromStdString(dir.path() + "/thumbs")).exists());
}

TEST_F(PhotosImportTest, ALargePhotoIsSkippedAndHoldsNothingBack)
{
    // Too large to be read for a thumbnail: it keeps the placeholder, the
    // others get theirs. A bounded read never returns a part of a file.
    fixture.writeFile("Media/DCIM/100APPLE/IMG_0000.PNG", std::string(49 * 1024 * 1024, 'p'));
    handler.loadPhotos();
    ASSERT_TRUE(dispatcher.runUntil([&] { return handler.model().thumbnailCount() == 3; }));
    // runUntil() stops at the third thumbnail, and a fourth could still be on its way. Once the
    // workers are done and the dispatcher is empty, the count is final.
    ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
    dispatcher.runPending();
    EXPECT_EQ(handler.model().thumbnailCount(), 3);
    EXPECT_EQ(handler.model().photos()[0].name, "IMG_0000.PNG");

    PhotoLibrary library(open(*device));
    std::string bytes;
    // The limit is inclusive. One byte less than the file's size refuses it and leaves the buffer
    // empty, and a limit equal to the size returns the whole file.
    EXPECT_FALSE(library.read("/DCIM/100APPLE/IMG_0001.JPG", jpeg(Qt::red).size() - 1, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(library.read("/DCIM/100APPLE/IMG_0001.JPG", jpeg(Qt::red).size(), bytes));
    EXPECT_EQ(bytes, jpeg(Qt::red));
}

TEST_F(PhotosImportTest, ACameraPhotoShowsItsEmbeddedThumbnailFromItsFirstBytes)
{
    // Past its head the file cannot be read: only the embedded picture can
    // show, also behind a comment.
    fixture.writeFile("Media/DCIM/102APPLE/IMG_0100.JPG", cameraJpeg(Qt::red, Qt::yellow, 256 * 1024));
    fixture.writeFile(
        "Media/DCIM/102APPLE/IMG_0101.JPG",
        testsupport::withEmbeddedThumbnail(jpeg(Qt::red), jpeg(Qt::yellow), testsupport::segments(0xfe, 100)) +
            std::string(256 * 1024, '\0'));
    SimulatedFaultSettings faults;
    // The pattern matches both new photos. Reading fails from the end of the head on, so the bytes
    // after it cannot help, and decoding the photo itself is ruled out.
    faults.readError = SimulatedFaultSettings::OffsetFault{"/DCIM/102APPLE/IMG_010?.JPG", ExifThumbnail::kHeadBytes};
    device->faults().update([&](SimulatedFaultSettings& settings) { settings = faults; });
    handler.loadPhotos();
    // A photo whose picture is not found gets no thumbnail: every one is tried before they are looked at.
    ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
    dispatcher.runPending();
    ASSERT_EQ(handler.model().rowCount(), 5);
    // The folder 102APPLE sorts after the two of the fixture, so its photos are rows 3 and 4.
    for (const int row : {3, 4}) {
        const QImage thumbnail = handler.model().data(handler.model().index(row), Qt::DecorationRole).value<QImage>();
        const QColor middle = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
        // Yellow has much green and almost no blue. The photo's red fails on green, and a grey
        // cannot pass both, since its channels are equal.
        EXPECT_TRUE(middle.green() > 200 && middle.blue() < 100)
            << handler.model().photos()[row].name << ": " << middle.name().toStdString()
            << ", not yellow: the photo's red, or the grey of no thumbnail";
        // The embedded picture is 64 pixels wide and the thumbnail reaches the full size, so small
        // pictures are scaled up as well.
        EXPECT_EQ(thumbnail.width(), PhotoListModel::kThumbnailSize) << handler.model().photos()[row].name;
    }
}

TEST_F(PhotosImportTest, AWholePhotoIsTurnedAsShotWhateverComesBeforeItsExifBlock)
{
    // No embedded picture: the photo itself is decoded, 64 x 48, and turned a
    // quarter as the camera was held, wherever its block is among the bytes
    // read: behind comments, other application data or both, also past the head.
    using testsupport::segment;
    using testsupport::segments;
    // The length is given because the data has zero bytes in it: a string made from the literal
    // alone would end after "JFIF".
    const std::string jfif = segment(0xe0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    // This block has the same marker, E1, as an EXIF block, so a search has to look at the name
    // inside and go on if it is another. The 41 bytes are 28 of name, a zero and 12 of content.
    const std::string xmp = segment(0xe1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    // A JPEG segment has a 16-bit length and so holds less than 64 KB. The 70 KB of comments are
    // therefore spread over several segments that must be walked one after another. Extra FF bytes
    // in front of a marker are allowed as fill and have to be skipped.
    const struct {
        const char* before;
        std::string segments;
    } heads[] = {
        {"nothing", {}},
        {"a comment of 100 bytes", segments(0xfe, 100)},
        {"comments of 70 KB", segments(0xfe, 70 * 1024)},
        {"a JFIF header", jfif},
        {"an ICC profile", segments(0xe2, 3000)},
        {"application data past the head", segments(0xe2, ExifThumbnail::kHeadBytes)},
        {"XMP", xmp},
        {"all of them, with fill bytes", jfif + "\xff\xff" + segments(0xfe, 100) + segments(0xe2, 3000) + xmp +
                                             segments(0xed, 500) + segments(0xfe, 70 * 1024)},
    };
    // Orientation 6 asks for a quarter turn. The numbers start at 100 so that the names all have
    // three digits and sort in the order of the table, which makes heads[i] row 3 + i.
    for (std::size_t i = 0; i < std::size(heads); ++i)
        fixture.writeFile("Media/DCIM/102APPLE/IMG_" + std::to_string(100 + i) + ".JPG",
                          testsupport::withOrientation(jpeg(Qt::red), 6, heads[i].segments));
    handler.loadPhotos();
    ASSERT_TRUE(dispatcher.runUntil([&] { return handler.model().thumbnailCount() == 3 + int(std::size(heads)); }));
    for (std::size_t i = 0; i < std::size(heads); ++i) {
        const int row = 3 + int(i);
        const QImage thumbnail = handler.model().data(handler.model().index(row), Qt::DecorationRole).value<QImage>();
        // The photo of 64 x 48 scales to 120 x 90 and becomes 90 x 120 by the quarter turn. An
        // orientation that was not found would leave it 120 x 90.
        EXPECT_EQ(thumbnail.size(), QSize(90, 120))
            << handler.model().photos()[row].name << " behind " << heads[i].before;
    }
}

TEST_F(PhotosImportTest, TheRowsInSightGetTheirThumbnailsFirst)
{
    // Rows 3 to 32; the view shows rows 26 to 30. One connection: the
    // listing's worker makes every thumbnail, in the order they are handed out.
    for (int i = 0; i < 30; ++i)
        fixture.writeFile("Media/DCIM/102APPLE/IMG_" + std::to_string(1000 + i) + ".JPG", jpeg(Qt::yellow));
    // The listing takes the one connection. Further workers get none, so a single one makes the
    // thumbnails and the order in which they arrive is the order in which they were handed out.
    connectionsLeft = 1;
    std::vector<int> made;
    QObject::connect(&handler.model(), &QAbstractItemModel::dataChanged, &handler,
                     [&](const QModelIndex& from) { made.push_back(from.row()); });
    // Set before the listing, so that the rows in sight are already known when the first thumbnail
    // is given out.
    handler.setVisibleRows(26, 30);
    handler.loadPhotos();
    ASSERT_TRUE(dispatcher.runUntil([&] { return handler.model().thumbnailCount() == 33; }));
    // First the rows in sight from top to bottom, then the others by their distance from them, the
    // one below before the one above: 31 and 25 are one away, 32 and 24 two. There is no row 33,
    // so the rest runs from 23 up to 0.
    const std::vector<int> expected{26, 27, 28, 29, 30, 31, 25, 32, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                    15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0};
    EXPECT_EQ(made, expected);
}

TEST_F(PhotosImportTest, TheViewSaysWhichRowsAreInSight)
{
    std::vector<PhotoLibrary::Photo> photos(500);
    for (std::size_t i = 0; i < photos.size(); ++i)
        photos[i] = {"/DCIM/100APPLE/IMG_" + std::to_string(i) + ".JPG", "IMG_" + std::to_string(i) + ".JPG", 1, false};
    // The photos go straight into the model without a listing. The view needs their number and
    // names for its layout, and no device takes part.
    handler.model().setPhotos(photos);
    QBIKCameraDeviceView view(handler);
    view.resize(600, 400);
    view.show();
    // The grid is laid out in batches, on the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.visualRect(handler.model().index(499)).isValid(); },
                                int(std::chrono::milliseconds(testsupport::kHangBound).count())));
    const auto [first, last] = view.visibleRows();
    EXPECT_EQ(first, 0);
    EXPECT_GT(last, 0);
    // Both ends of the range are checked against the real geometry, so a range that is too wide
    // fails at its last row.
    for (const int row : {0, last})
        EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(handler.model().index(row)))) << row;

    view.scrollToBottom();
    const auto [bottomFirst, bottomLast] = view.visibleRows();
    EXPECT_GE(bottomLast, 499);
    // The two ranges have no row in common, so the answer follows the scroll position.
    EXPECT_GT(bottomFirst, last);
    EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(handler.model().index(bottomFirst))));
}

TEST_F(PhotosImportTest, PhotosDraggedOutWithTheMouseArriveAsFilesOfThisComputer)
{
    list();
    QBIKCameraDeviceView view(handler);
    view.resize(500, 300);
    view.show();
    // Row 2 is the last one. Once it has a place in the grid, the rows before it have one too, and
    // their centres can be used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.visualRect(handler.model().index(2)).isValid(); },
                                int(std::chrono::milliseconds(testsupport::kHangBound).count())));
    const QPoint second = view.visualRect(handler.model().index(1)).center();
    const QPoint third = view.visualRect(handler.model().index(2)).center();

    // Two photos chosen with the mouse, then one of them pressed and moved away.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, third);
    // A press on a row that is already selected keeps the whole selection, since it may be the
    // start of a drag. That is why two photos are carried and not one.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, second);
    // A move shorter than the start distance counts as a shaky click. One pixel more makes the
    // first step long enough.
    const int away = QApplication::startDragDistance() + 1;
    for (const int step : {1, 2, 3})
        QTest::mouseMove(view.viewport(), second + QPoint(step * away, 0));
    // The headless platform drops every drag on nothing at once; the drag
    // stays, with what it carried, until the event loop runs again.
    const QDrag* drag = view.findChild<QDrag*>();
    ASSERT_TRUE(drag) << "the move started no drag";
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, second + QPoint(3 * away, 0));
    ASSERT_TRUE(drag->mimeData()->hasUrls());
    const QList<QUrl> urls = drag->mimeData()->urls();
    ASSERT_EQ(urls.size(), 2);
    // The addresses follow the rows, so the second one is row 2, the blue photo of the other
    // folder. Its file has the name the photo has on the device.
    QFile copy(urls[1].toLocalFile());
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll().toStdString(), jpeg(Qt::blue));
    EXPECT_TRUE(urls[0].toLocalFile().startsWith(QString::fromStdString(dir.path() + "/tmp/")));
    // Asked again, the drop target gets the same files without a second copy.
    EXPECT_EQ(drag->mimeData()->urls(), urls);
}

TEST_F(PhotosImportTest, TheBarMovesWithTheBytesOfALargeFile)
{
    // Large enough to be copied in several pieces, each of which can move the bar.
    fixture.writeFile("Media/DCIM/101APPLE/IMG_0002.MOV", std::string(4 * 1024 * 1024, 'v'));
    list();
    ASSERT_EQ(handler.model().photos()[3].name, "IMG_0002.MOV");
    std::vector<double> values;
    // Takes down the bar's value at each change while the sheet is up. A change that hides the
    // sheet is left out, as it has no value to compare.
    window.onLoadingSheetChanged = [&] {
        if (window.isLoadingShown())
            values.push_back(window.loadingSheet().value);
    };
    handler.selection().select(handler.model().index(3), QItemSelectionModel::Select);
    handler.setCopyAll(false);
    EXPECT_EQ(import(), std::make_tuple(1, 0, false));
    // The hook writes to a local vector and the window outlives this test body, so it is removed
    // before the vector goes.
    window.onLoadingSheetChanged = nullptr;
    // The one file's copy moves the bar on its way, not only at its end.
    EXPECT_GE(std::count_if(values.begin(), values.end(), [](double v) { return v > 0.0 && v < 1.0; }), 3)
        << ::testing::PrintToString(values);
    // The value must not fall: progress by bytes and progress by whole files have to fit together.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST_F(PhotosImportTest, ImportsTheSelectionOrAllAskingBeforeAReplace)
{
    list();
    handler.selection().select(handler.model().index(1), QItemSelectionModel::Select);
    handler.setCopyAll(false);
    EXPECT_EQ(import(), std::make_tuple(1, 0, false));
    EXPECT_EQ(imported("IMG_0002.JPG").toStdString(), jpeg(Qt::green));

    // All: two photos named IMG_0001.JPG and IMG_0002.JPG already there.
    handler.setCopyAll(true);
    alerts.answers = {{0, false} /* No: IMG_0002 stays */, {1, false} /* Yes: the other IMG_0001 replaces it */};
    alerts.shown.clear();
    // The first IMG_0001 is new; the second of that name meets it.
    EXPECT_EQ(import(), std::make_tuple(2, 0, false));
    EXPECT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(imported("IMG_0001.JPG").toStdString(), jpeg(Qt::blue));
}

TEST_F(PhotosImportTest, FailuresAreReportedAndNotCounted)
{
    list();
    SimulatedFaultSettings faults;
    // The read fails at byte 10, when the copy has already begun, so there is something to clean
    // up in the destination.
    faults.readError = SimulatedFaultSettings::OffsetFault{"/DCIM/100APPLE/IMG_0002.JPG", 10};
    device->faults().update([&](SimulatedFaultSettings& settings) { settings = faults; });
    handler.setCopyAll(true);
    alerts.answers = {{1, false}}; // the second IMG_0001 replaces the first
    // The failure in the middle does not end the import: the photo after it is still copied and
    // counted.
    EXPECT_EQ(import(), std::make_tuple(2, 1, false));
    EXPECT_TRUE(imported("IMG_0002.JPG").isEmpty()) << "no partial file is left";
    dispatcher.runPending();
    ASSERT_FALSE(alerts.shown.empty());
    EXPECT_TRUE(alerts.shown.back().informativeText.contains(QStringLiteral("IMG_0002.JPG")) ||
                alerts.shown.back().messageText.contains(QStringLiteral("IMG_0002.JPG")));
}

TEST_F(PhotosImportTest, OneAlertSaysWhyEachPhotoFailed)
{
    list();
    // A folder where a photo goes, and a disk too full for any photo.
    QDir().mkpath(destination() + QStringLiteral("/IMG_0002.JPG/inside"));
    handler.setCopyAll(true);
    alerts.answers = {{1, false}}; // "Yes", replace the folder
    {
        // Files can grow to 100 bytes here, less than any of the photos. The limit holds for the
        // whole process, so it is confined to this block and lifted before the results are
        // examined.
        testsupport::FileSizeLimit full(100);
        EXPECT_EQ(import(), std::make_tuple(0, 3, false));
    }
    dispatcher.runPending();
    std::vector<QString> errors;
    // The replace question was shown through the same presenter, so the error alerts are picked
    // out by their title before they are counted.
    for (const platform::AlertRequest& alert : alerts.shown)
        if (alert.messageText == QStringLiteral("Error in Copying Photos"))
            errors.push_back(alert.informativeText);
    ASSERT_EQ(errors.size(), 1u);
    const QStringList lines = errors[0].split(QLatin1Char('\n'));
    // A heading and one line for each of the three failed photos, in the order of the rows.
    ASSERT_EQ(lines.size(), 4) << errors[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("IMG_0001.JPG: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("File too large"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2],
              QStringLiteral("IMG_0002.JPG: a folder of that name is in the way; it is never replaced by a photo"));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("File too large"))) << lines[3].toStdString();
    // The answer was Yes and the folder is still there with its contents: consent to a replacement
    // covers files and not folders.
    EXPECT_TRUE(QFileInfo(destination() + QStringLiteral("/IMG_0002.JPG/inside")).isDir());
}

TEST_F(PhotosImportTest, StopEndsTheImport)
{
    list();
    handler.setCopyAll(true);
    window.setStopCopying(false);
    // Stop is pressed before the worker copies anything.
    alerts.answers.clear();
    SimulatedFaultSettings faults;
    // One byte for each read makes the copying slow, so the import cannot be through before the
    // stop is noticed.
    faults.maxReadBytes = 1;
    device->faults().update([&](SimulatedFaultSettings& settings) { settings = faults; });
    // Stop is set from within the first change of the sheet, which is as early as a user could
    // press it.
    window.onLoadingSheetChanged = [this] {
        if (window.isLoadingShown())
            window.setStopCopying(true);
    };
    const auto [done, failed, stopped] = import();
    EXPECT_TRUE(stopped);
    // A photo given up because of the stop is no failure, so no error is counted for it.
    EXPECT_EQ(failed, 0);
    EXPECT_LT(done, 3);
}

TEST_F(PhotosImportTest, OpenedPhotosGoToAPrivateFolderOfTheirOwn)
{
    list();
    // Rows 0 and 2 are both named IMG_0001.JPG. In one common folder the second would overwrite
    // the first, so each opened photo needs a folder of its own.
    handler.cameraDeviceViewOpenPicturesAtIndex({0, 2});
    ASSERT_TRUE(dispatcher.runUntil([&] { return workspace.opened.size() == 2; }));
    EXPECT_NE(workspace.opened[0], workspace.opened[1]);
    EXPECT_TRUE(workspace.opened[0].startsWith(QString::fromStdString(dir.path() + "/tmp/photo-")));
    QFile first(workspace.opened[0]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The first opened file has the bytes of row 0, so the photos are opened in the order of the
    // rows asked for.
    EXPECT_EQ(first.readAll().toStdString(), jpeg(Qt::red));
}

} // namespace
