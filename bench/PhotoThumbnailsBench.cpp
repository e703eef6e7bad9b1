// Thumbnails of a camera roll of 2,000 photos on the simulated device, shown
// in the photo view: the time to the first screen of thumbnails and to all of
// them, and the main thread's longest stall meanwhile (the largest gap between
// the ticks of a 10 ms timer on the event loop). Once with an empty thumbnail
// cache, once with the cache the first run left; the photos carry an EXIF
// thumbnail as camera photos do, and a set without one is measured apart.
// The peer: vipsthumbnail over the same files. Beside each row: the bytes
// read per thumbnail (every read of the process meanwhile, so an upper bound
// of what crossed the simulated wire) and the peak resident memory while the
// row ran (sampled every 100 ms for the peer).
#include "QtBenchMain.h"
#include "RunTimes.h"

#include "browser/QBCameraInterfaceHandler.h"
#include "browser/ui/QBIKCameraDeviceView.h"

#include "platform/QtDispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "platform/mobiledevice/simulated/SimulatedDevice.h"
#include "support/ExifJpeg.h"
#include "support/QuietWorkspace.h"
#include "support/RecordingMainWindow.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/ScriptedOpenPanel.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"
#include "uibase/NoMediaLibrary.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {
constexpr int kPhotos = 2000;
// Distinct pictures; the other files are links to them, which the view reads as files of their own.
constexpr int kPictures = 25;

// A photo-sized JPEG with enough detail not to compress to nothing, with a
// 160 x 120 EXIF thumbnail when `exif` says so.
std::string photo(int seed, bool exif)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1600, 1200);
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i)
        painter.fillRect((i * 7919 + seed * 31) % 1600, (i * 104729 + seed) % 1200, 40, 30,
                         QColor::fromHsv((i * 13 + seed) % 360, 120, 60 + i % 180));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    if (!exif)
        return bytes.toStdString();
    QByteArray small;
    QBuffer smallBuffer(&small);
    smallBuffer.open(QIODevice::WriteOnly);
    image.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&smallBuffer, "JPG", 85);
    return testsupport::withEmbeddedThumbnail(bytes.toStdString(), small.toStdString());
}

// A field of a /proc file of "key: value" lines; 0 when it is not there.
double procField(const std::string& file, const std::string& key)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size()));
    return 0;
}

// Bytes this process has read so far, through any file.
double bytesRead()
{
    return procField("/proc/self/io", "rchar:");
}

// The peak resident memory of a process since it started or since resetPeakMemory(), in MiB.
double peakMemoryMiB(const std::string& pid = "self")
{
    return procField("/proc/" + pid + "/status", "VmHWM:") / 1024.0;
}

double cpuMs(const rusage& usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Setup {
    testsupport::TempDir dir;
    testsupport::SimulatedDeviceFixture device{dir.file("devices")};
    platform::QtDispatcher dispatcher;
    std::shared_ptr<platform::mobiledevice::SimulatedDevice> plugged;
    platform::UserDefaults defaults{dir.file("Quenbar.plist")};
    testsupport::ScriptedAlertPresenter alerts;
    testsupport::QuietWorkspace workspace;
    NoMediaLibrary media;
    testsupport::RecordingMainWindow window;
    QBAlertManager alertManager{alerts, dispatcher, [] { return QString(); }};
    QBLogsManager logs{defaults, dispatcher, nullptr, QString::fromStdString(dir.file("logs")), "1.0", "12"};
    testsupport::ScriptedOpenPanel panel;
    QString thumbnails = QString::fromStdString(dir.file("thumbs"));
    std::unique_ptr<QBCameraInterfaceHandler> handler;

    explicit Setup(bool exif)
    {
        for (int i = 0; i < kPictures; ++i)
            device.writeFile("Media/DCIM/100APPLE/IMG_" + std::to_string(1000 + i) + ".JPG", photo(i, exif));
        for (int i = kPictures; i < kPhotos; ++i) {
            const std::string folder = device.path("Media/DCIM/" + std::to_string(100 + i / 500) + "APPLE");
            fs::create_directories(folder);
            fs::create_hard_link(
                device.path("Media/DCIM/100APPLE/IMG_" + std::to_string(1000 + i % kPictures) + ".JPG"),
                folder + "/IMG_" + std::to_string(1000 + i) + ".JPG");
        }
        iPodHandler::setSharedInstance(&media);
        plugged = std::make_shared<platform::mobiledevice::SimulatedDevice>(device.folder());
        handler = std::make_unique<QBCameraInterfaceHandler>(QBCameraInterfaceHandler::Services{
            dispatcher,
            platform::Workers::sharedInstance(),
            window,
            alerts,
            alertManager,
            logs,
            panel,
            workspace,
            [this] {
                // The way the device session opens a file connection.
                std::shared_ptr<platform::mobiledevice::AfcConnection> connection;
                if (plugged->connect() && plugged->validatePairing() && plugged->startSession()) {
                    auto service = plugged->startService("com.apple.afc");
                    plugged->stopSession();
                    if (service)
                        connection = plugged->openAfc(service);
                }
                return QBCameraInterfaceHandler::Source{connection, device.udid()};
            },
            thumbnails,
            QString::fromStdString(dir.file("tmp")),
            {}});
    }
    ~Setup()
    {
        handler.reset();
        platform::Workers::sharedInstance().waitForAll(std::chrono::seconds(30));
        iPodHandler::setSharedInstance(nullptr);
    }
};

// Made once each (with EXIF thumbnails, without), inside the application's lifetime.
std::unique_ptr<Setup> g_setups[2];

Setup& setup(bool exif)
{
    std::unique_ptr<Setup>& made = g_setups[exif ? 1 : 0];
    if (!made)
        made = std::make_unique<Setup>(exif);
    return *made;
}

void runThumbnails(benchmark::State& state, bool exif, bool cached)
{
    Setup& s = setup(exif);
    QBIKCameraDeviceView view(*s.handler);
    // The photo view's share of a main window of the default size.
    view.resize(780, 560);
    view.show();
    const QSize grid = view.gridSize();
    const int firstScreen = std::max(1, view.viewport()->width() / grid.width()) *
                            int(std::ceil(double(view.viewport()->height()) / grid.height()));

    bench::RunTimes runs(state, true);
    for (auto _ : state) {
        s.handler->clear();
        if (!cached)
            fs::remove_all(s.thumbnails.toStdString());
        QApplication::processEvents();

        const double readBefore = bytesRead();
        const double residentBefore = procField("/proc/self/status", "VmRSS:") / 1024.0;
        resetPeakMemory();
        rusage usageBefore{};
        getrusage(RUSAGE_SELF, &usageBefore);
        QElapsedTimer clock;
        qint64 lastTick = 0, longestStall = 0, listedAt = -1, firstScreenAt = -1, allAt = -1;
        QTimer ticks;
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestStall = std::max(longestStall, now - lastTick);
            lastTick = now;
        });
        clock.start();
        ticks.start();
        s.handler->loadPhotos();
        while (allAt < 0 && clock.elapsed() < 300000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            const int made = s.handler->model().thumbnailCount();
            if (listedAt < 0 && s.handler->model().rowCount() == kPhotos)
                listedAt = clock.elapsed();
            if (firstScreenAt < 0 && made >= firstScreen)
                firstScreenAt = clock.elapsed();
            if (s.handler->model().rowCount() == kPhotos && made == kPhotos)
                allAt = clock.elapsed();
        }
        ticks.stop();
        longestStall = std::max(longestStall, clock.elapsed() - lastTick);
        if (allAt < 0) {
            state.SkipWithError("not every thumbnail was made");
            break;
        }
        runs.add(double(allAt) / 1000.0);
        // The share of the first screen's time spent before any row was shown.
        state.counters["listed_ms"] = double(listedAt);
        state.counters["first_screen_ms"] = double(firstScreenAt);
        state.counters["all_ms"] = double(allAt);
        state.counters["longest_stall_ms"] = double(longestStall);
        state.counters["first_screen_photos"] = firstScreen;
        state.counters["read_KiB_per_thumbnail"] = (bytesRead() - readBefore) / 1024.0 / kPhotos;
        state.counters["peak_MiB"] = peakMemoryMiB();
        // What the process held already when the row began (the rows before it, the photos made).
        state.counters["resident_before_MiB"] = residentBefore;
        // Every thread's processor time: on a loaded machine the wall time says little.
        rusage usageAfter{};
        getrusage(RUSAGE_SELF, &usageAfter);
        state.counters["cpu_ms"] = cpuMs(usageAfter) - cpuMs(usageBefore);
    }
}

void BM_PhotoThumbnails(benchmark::State& state)
{
    runThumbnails(state, true, false);
}

void BM_PhotoThumbnails_Cached(benchmark::State& state)
{
    runThumbnails(state, true, true);
}

void BM_PhotoThumbnails_NoExif(benchmark::State& state)
{
    runThumbnails(state, false, false);
}

// The peer tool over the same files, as they lie in the simulated device's folder.
void BM_PhotoThumbnails_Vips(benchmark::State& state)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (tool.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed");
        return;
    }
    Setup& s = setup(true);
    QStringList files;
    for (const auto& entry : fs::recursive_directory_iterator(s.device.path("Media/DCIM")))
        if (entry.is_regular_file())
            files << QString::fromStdString(entry.path().string());
    const std::string out = s.dir.file("vips");
    bench::RunTimes runs(state, true);
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        QElapsedTimer clock;
        clock.start();
        QProcess vips;
        vips.start(tool, QStringList{QStringLiteral("-s"), QStringLiteral("120"), QStringLiteral("-o"),
                                     QString::fromStdString(out) + QStringLiteral("/%s.jpg")} +
                             files);
        double peak = 0;
        const std::string pid = std::to_string(vips.processId());
        while (vips.state() != QProcess::NotRunning && clock.elapsed() < 600000) {
            peak = std::max(peak, peakMemoryMiB(pid));
            vips.waitForFinished(100);
        }
        if (vips.state() != QProcess::NotRunning || vips.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            break;
        }
        runs.add(double(clock.elapsed()) / 1000.0);
        state.counters["peak_MiB"] = peak;
    }
}
} // namespace

BENCHMARK(BM_PhotoThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_PhotoThumbnails_Cached)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_PhotoThumbnails_NoExif)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_PhotoThumbnails_Vips)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv)
{
    return bench::runWithQtApplication(argc, argv, [] {
        for (std::unique_ptr<Setup>& made : g_setups)
            made.reset();
    });
}
