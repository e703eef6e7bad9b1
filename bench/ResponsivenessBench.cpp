// The main thread's longest stall while the whole program, over a simulated
// device, copies a 1 GiB file to it, lists a folder of 20,000 files in the
// column browser, loads 100,000 messages, and while the device, now answering
// each request after 200 ms, is plugged in again, pairs, and an app's folder is
// opened and left for Media again: the largest gap between two ticks of a
// 10 ms timer on the event loop (the goal is none above 50 ms), and how much
// of it the window's thread spent running rather than waiting for a core.
#include "LargeBackupFixtures.h"

#include "app/QuenbarProgram.h"
#include "browser/ui/QBNSBrowser.h"
#include "platform/QtDispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"
#include "support/QuietWorkspace.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {
constexpr std::uintmax_t kBigFile = std::uintmax_t(1) << 30;
constexpr int kFolderFiles = 20000;
constexpr int kMessages = 100000;
constexpr int kMinutes = 3;
constexpr std::size_t kSlowRequestMs = 200;

double peakMemoryMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Ticks every 10 ms and keeps the largest gap between two ticks, with the
// time the window's thread ran in it: a gap it mostly waited through is the
// machine's load, not the window's work. The most the thread ran between two
// ticks is what the longest stall comes to on a machine with a core to spare.
class StallMeter {
public:
    struct Stall {
        double ms = 0;
        double cpuMs = 0;
        double mostCpuMs = 0;
    };

    StallMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    // The work started right after it counts from here.
    void start()
    {
        m_longest = {};
        m_clock.restart();
        m_cpuAtTick = threadCpuMs();
        m_timer.start();
    }
    // The time since the last tick counts too: the work that ends a phase
    // runs after it, and no tick follows.
    Stall stop()
    {
        m_timer.stop();
        tick();
        return m_longest;
    }

private:
    void tick()
    {
        const double cpu = threadCpuMs();
        const double ms = double(m_clock.nsecsElapsed()) / 1e6;
        m_longest.mostCpuMs = std::max(m_longest.mostCpuMs, cpu - m_cpuAtTick);
        if (ms > m_longest.ms) {
            m_longest.ms = ms;
            m_longest.cpuMs = cpu - m_cpuAtTick;
        }
        m_clock.restart();
        m_cpuAtTick = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_cpuAtTick = 0;
    Stall m_longest;
};

// Serves the event loop until `done` holds; false after the time allowed.
bool serveUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < kMinutes * 60 * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

struct Bench {
    testsupport::TempDir temp;
    testsupport::SimulatedDeviceFixture device{temp.file("devices")};
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ScriptedAlertPresenter alerts;
    testsupport::QuietWorkspace workspace;
    platform::QtDispatcher dispatcher;
    std::shared_ptr<platform::mobiledevice::SimulatedDeviceManager> devices;
    std::unique_ptr<QuenbarProgram> program;

    Bench()
    {
        ::setenv("XDG_CONFIG_HOME", temp.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", temp.file("data").c_str(), 1);
        // The backup tool finds the device there too.
        ::setenv("QUENBAR_SIMULATED_DEVICES", temp.file("devices").c_str(), 1);
        std::filesystem::create_directories(device.path("Media/Many"));
        for (int i = 0; i < kFolderFiles; ++i)
            std::ofstream(device.path("Media/Many/file" + std::to_string(i) + ".txt")) << i;
        std::filesystem::resize_file(temp.write("home/big.bin", ""), kBigFile);
        const std::string library = device.path("BackupSource/HomeDomain/Library/");
        testsupport::FixtureDatabase sms(library + "SMS/sms.db");
        bench::fillMessages(sms, kMessages, 500);
        testsupport::FixtureDatabase book(library + "AddressBook/AddressBook.sqlitedb");
        bench::fillAddressBook(book, 1000);
        device.addUserApp("com.example.fieldnotes", "Field Notes", "1.0");
        defaults.setBool(QStringLiteral("veryFirstLaunch"), false);

        platform::Dispatcher::setSharedInstance(&dispatcher);
        devices = std::make_shared<platform::mobiledevice::SimulatedDeviceManager>(temp.file("devices"), dispatcher);
        program = std::make_unique<QuenbarProgram>(
            QuenbarProgram::Settings{dispatcher, defaults, workspace, devices, &alerts, nullptr, nullptr, QString()});
        program->model().mobileDevice().setBackupToolSettings(
            {QUENBAR_BACKUP_TOOL, std::chrono::seconds(120), std::chrono::seconds(2)});
        program->start();
        if (!serveUntil([&] { return program->model().isDeviceConnected(); }))
            throw std::runtime_error("the simulated device did not connect");
    }
    ~Bench()
    {
        program->finishWork(std::chrono::seconds(60));
        program.reset();
        platform::Dispatcher::setSharedInstance(nullptr);
    }

    QModelIndex leftPaneRow(LeftPaneSection section, const QString& title)
    {
        QBOutlineViewDataSourceForiOS& pane = program->iosPane();
        const QModelIndex group = pane.sectionItem(section);
        program->outline().expandItem(group);
        for (int row = 0; row < pane.rowCount(group); ++row)
            if (pane.cell(pane.index(row, 0, group))->title == title)
                return pane.index(row, 0, group);
        return {};
    }

    bool idle() const { return platform::Workers::sharedInstance().running() == 0; }
    // The device's set-up has run to its end: its left pane is the one shown.
    bool setUp()
    {
        return program->model().isDeviceConnected() && program->outline().dataSource() == &program->iosPane();
    }
    // Its last steps too: the last place is selected again and the toolbar is back.
    bool setUpEnded() { return setUp() && program->interfaceHandler().isToolbarVisible(); }
};

struct Figure {
    const char* what;
    StallMeter::Stall stall;
    double seconds;
    bool done;
};

Figure measure(const char* what, const std::function<void()>& begin, const std::function<bool()>& done)
{
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    begin();
    const bool finished = serveUntil(done);
    const Figure figure{what, meter.stop(), clock.elapsed() / 1000.0, finished};
    std::printf("%-44s %8.1f ms %8.1f ms %8.1f ms %8.1f s%s\n", figure.what, figure.stall.ms, figure.stall.cpuMs,
                figure.stall.mostCpuMs, figure.seconds, figure.done ? "" : "  (did not finish)");
    std::fflush(stdout);
    return figure;
}

int run(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Bench b;
    // The set-up ends by selecting a row of its own; Media is chosen once that place is open.
    if (!serveUntil([&] { return b.setUp() && b.program->outline().selectedItem().isValid() && b.idle(); })) {
        std::printf("the device was not set up\n");
        return 1;
    }
    b.program->outline().selectItem(b.leftPaneRow(LeftPaneSection::FileSystem, QStringLiteral("Media")));
    if (!serveUntil([&] {
            return b.program->model().rootPath() == QLatin1String("/") &&
                   b.program->tree().indexOfPath(QStringLiteral("/Many")).isValid() && b.idle();
        })) {
        std::printf("the browser never showed the device's folders\n");
        return 1;
    }

    std::printf("%-44s %11s %11s %11s %10s\n", "while the program...", "longest stall", "its CPU", "most CPU", "took");
    std::vector<Figure> figures;
    figures.push_back(measure(
        "copy a 1 GiB file to the device",
        [&] {
            QMimeData fromFileManager;
            fromFileManager.setUrls({QUrl::fromLocalFile(QString::fromStdString(b.temp.file("home/big.bin")))});
            b.program->dragAndDrop().acceptDrop(
                {0, QModelIndex(), QModelIndex(), BrowserDragAndDrop::contentsOf(fromFileManager, false)});
        },
        [&] { return std::filesystem::exists(b.device.path("Media/big.bin")) && b.idle(); }));
    figures.push_back(measure(
        "list a folder of 20,000 files", [&] { b.program->browser().setPath(QStringLiteral("/Many/file0.txt")); },
        [&] {
            const QModelIndex folder = b.program->tree().indexOfPath(QStringLiteral("/Many"));
            return folder.isValid() && b.program->tree().rowCount(folder) == kFolderFiles && b.idle();
        }));
    if (!figures.back().done) {
        const QModelIndex folder = b.program->tree().indexOfPath(QStringLiteral("/Many"));
        std::printf("listed: %d of %d (folder found: %d)\n", folder.isValid() ? b.program->tree().rowCount(folder) : -1,
                    kFolderFiles, int(folder.isValid()));
    }
    figures.push_back(measure(
        "load 100,000 messages",
        [&] { b.program->outline().selectItem(b.leftPaneRow(LeftPaneSection::Data, QStringLiteral("Messages"))); },
        [&] { return b.program->model().personalData().smsDbLoaded && b.idle(); }));
    if (!figures.back().done)
        std::printf("messages not loaded: %s\n", b.program->model().mobileDevice().getLatestErrorMessage().c_str());

    // The device goes, then comes back slow and not paired yet; once it is set
    // up, an app's folder is opened. No last place is kept: reloading the
    // messages shown last is the loaders' row, not the device's.
    b.devices->unplug(b.device.udid());
    if (!serveUntil([&] {
            return !b.program->model().isDeviceConnected() && !b.setUp() &&
                   !b.program->interfaceHandler().isToolbarVisible() && b.idle();
        })) {
        std::printf("the device did not go\n");
        return 1;
    }
    b.defaults.removeObjectForKey(QStringLiteral("lastPosition"));
    b.device.set("Paired", false);
    platform::mobiledevice::SimulatedFaultSettings slow;
    slow.requestLatencyMs = kSlowRequestMs;
    b.device.writeFaults(slow);
    bool appSelected = false;
    bool mediaSelected = false;
    figures.push_back(measure(
        "plug in a slow device, open an app and back", [&] { b.devices->plugIn(b.device.udid()); },
        [&] {
            // The app is selected once the set-up has ended, Media once the app is open.
            if (!b.setUpEnded() || !b.idle())
                return false;
            if (!appSelected) {
                const QModelIndex app = b.leftPaneRow(LeftPaneSection::Apps, QStringLiteral("Field Notes"));
                if (!app.isValid())
                    return false;
                b.program->outline().selectItem(app);
                appSelected = true;
                return false;
            }
            if (!mediaSelected) {
                if (b.program->model().rootPartition() != QBPartitionApp)
                    return false;
                b.program->outline().selectItem(b.leftPaneRow(LeftPaneSection::FileSystem, QStringLiteral("Media")));
                mediaSelected = true;
                return false;
            }
            return b.program->model().rootPartition() == QBPartitionMedia && b.program->model().rootPath() == "/" &&
                   b.idle();
        }));
    b.device.writeFaults({});

    bool ok = true;
    for (const Figure& f : figures)
        ok = ok && f.done;
    std::printf("peak memory: %.0f MiB; alerts shown: %zu\n", peakMemoryMiB(), b.alerts.shown.size());
    for (const platform::AlertRequest& alert : b.alerts.shown)
        std::printf("  alert: %s: %s\n", alert.messageText.toUtf8().constData(),
                    alert.informativeText.toUtf8().constData());
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    // A set-up that fails (no temporary folder, no thread left) ends the run with its reason.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "responsiveness_bench: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "responsiveness_bench: an unknown exception ended the run\n");
    }
    return 1;
}
