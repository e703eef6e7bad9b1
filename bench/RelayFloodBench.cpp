// ScriptRelay flooded by another program on the session bus: 100,000
// well-formed requests from one sender, then one request of the program's own,
// beside the same request to a relay that nobody floods. The time is the
// program's wait for its answer; "relay_peak_MB" the relay's peak resident
// memory and "flood_answered" how many of the flood's requests it ran. The
// benchmark runs on a session bus of its own.
#include "QtBenchMain.h"
#include "RunTimes.h"

#include "media/QuenbarScriptServer.h"
#include "playerlibrary/PlayerLibrary.h"
#include "scriptrelay/ScriptRelayProtocol.h"

#include "platform/NotificationBus.h"
#include "scriptrelay/RelayOnTheBus.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

using namespace ScriptRelayProtocol;

namespace {

constexpr int kFlood = 100000;

// A session bus of the benchmark's own, so that no relay of the user's answers.
struct PrivateBus {
    QProcess daemon;

    PrivateBus()
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted() || !daemon.waitForReadyRead(10000))
            throw std::runtime_error("dbus-daemon did not start");
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        daemon.kill();
        daemon.waitForFinished();
    }
};

struct Setup {
    PrivateBus privateBus;
    testsupport::TempDir dir;
    platform::NotificationBus bus;
    QString config = QString::fromStdString(
        dir.write("script.plist", "<plist version=\"1.0\"><dict><key>LibraryFile</key><string>" +
                                      dir.file("lib.sqlite") + "</string></dict></plist>"));
    QString beep = QString::fromStdString(dir.write("Beep.mp3", "b"));
    QuenbarScriptServer server{bus, QStringLiteral(QUENBAR_SCRIPTRELAY)};
    QDBusConnection flooder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flooder"));
    int floodAnswered = 0;

    Setup()
    {
        PlayerLibrary library(QString::fromStdString(dir.file("lib.sqlite")));
        if (!library.open())
            throw std::runtime_error("the player library did not open");
        library.setMusicFolder(QString::fromStdString(dir.file("Music")));
        bus.observe(kAddDummyTrackDidRun,
                    [this](const QVariantMap& info) { floodAnswered += relaytest::isFlood(info); });
    }
    ~Setup() { QDBusConnection::disconnectFromBus(QStringLiteral("flooder")); }

    // The program's one request, until its answer.
    bool ask()
    {
        QSignalSpy answered(&server, &QuenbarScriptServer::dummyTrackAdded);
        server.runApplescriptAtPath(config, kImportDummyTrack, {beep});
        return testsupport::spinUntil([&] { return answered.size() == 1; }, 120000) &&
               !answered.at(0).at(0).toMap().contains(kError);
    }

    // All of it sent to the bus before this returns.
    bool flood()
    {
        // Answered once the bus has passed on everything sent before it.
        return relaytest::flood(flooder, config, beep, kFlood) &&
               flooder.interface()->isServiceRegistered(platform::NotificationBus::relayServiceName());
    }

    static uint relayPid()
    {
        return QDBusConnection::sessionBus().interface()->servicePid(platform::NotificationBus::relayServiceName());
    }

    static double peakMegabytes(uint pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return 0;
    }

    // Each run meets a relay started afresh, once it has answered a first request.
    bool freshRelay()
    {
        server.postQuit();
        const bool gone = testsupport::spinUntil(
            [] {
                return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    platform::NotificationBus::relayServiceName());
            },
            60000);
        return gone && ask();
    }
};

std::unique_ptr<Setup> g_setup;

void run(benchmark::State& state, bool flooded)
{
    if (!g_setup)
        g_setup = std::make_unique<Setup>();
    Setup& s = *g_setup;
    bench::RunTimes runs(state, true);
    double peak = 0;
    int answered = 0;
    for (auto _ : state) {
        if (!s.freshRelay()) {
            state.SkipWithError("the relay did not start");
            return;
        }
        const uint relay = Setup::relayPid();
        s.floodAnswered = 0;
        if (flooded && !s.flood()) {
            state.SkipWithError("the flood could not be sent");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!s.ask()) {
            state.SkipWithError("the program's request was not answered");
            return;
        }
        runs.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peak = std::max(peak, Setup::peakMegabytes(relay));
        answered += s.floodAnswered;
    }
    state.counters["relay_peak_MB"] = peak;
    state.counters["flood_answered"] = benchmark::Counter(answered, benchmark::Counter::kAvgIterations);
}

void BM_RelayRequest(benchmark::State& state)
{
    run(state, false);
}

void BM_RelayRequestAfterFlood(benchmark::State& state)
{
    run(state, true);
}

} // namespace

BENCHMARK(BM_RelayRequest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_RelayRequestAfterFlood)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv)
{
    return bench::runWithQtApplication(argc, argv, [] { g_setup.reset(); });
}
