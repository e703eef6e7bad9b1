/*
 * Drives the real relay program over the session bus through the client class QuenbarScriptServer
 * and checks replies, the library file and the relay's process ID. A request goes from the client
 * over the bus to the relay, which changes the SQLite library named by the configuration and posts
 * a reply that the client turns into a signal. The fixture's single bus object serves all clients
 * and observers of a test, so replies to one client also pass the others. Spies have to be in
 * place before the request they watch, and a relay has to have answered before its process ID is
 * used.
 */
#include "RelayOnTheBus.h"

#include "media/QuenbarScriptServer.h"
#include "playerlibrary/PlayerLibrary.h"
#include "scriptrelay/ScriptRelayProtocol.h"

#include "platform/NotificationBus.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace ScriptRelayProtocol;
using relaytest::relayRuns;
using testsupport::spinUntil;

namespace {

// The bus daemon answers this, not the relay, so it works on a stopped relay too. Without a relay
// the reply is an error and converts to 0, which kill() would take as the test's own process
// group: wait for an answer from the relay before passing the result on.
uint relayPid()
{
    return QDBusConnection::sessionBus().interface()->servicePid(platform::NotificationBus::relayServiceName());
}

// Each test starts and ends with no relay on the bus.
class RelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A relay takes its environment from the process that starts it, so this has to be set
        // before a test's first request. Thirty seconds keep it from idling out in the middle of a
        // test.
        qputenv("QUENBAR_RELAY_IDLE_MS", "30000");
        stopRelay();
        // Points the relay at a library inside the temporary folder, so that it does not use the
        // default one.
        config = QString::fromStdString(
            dir.write("script.plist", "<plist version=\"1.0\"><dict><key>LibraryFile</key><string>" +
                                          dir.file("lib.sqlite") + "</string></dict></plist>"));
        music = QString::fromStdString(dir.file("Music"));
        // The relay is told only where the library file is, so the music folder has to be stored
        // in that file before any request is served.
        PlayerLibrary library(QString::fromStdString(dir.file("lib.sqlite")));
        ASSERT_TRUE(library.open());
        library.setMusicFolder(music);
    }

    void TearDown() override { stopRelay(); }

    // A failure is fatal: when it happens in SetUp(), the test body does not run.
    void stopRelay() { ASSERT_TRUE(relaytest::stopRelay(bus)); }

    // Each client is a separate server object on the shared bus. The program can be replaced to
    // test a relay that cannot be started.
    std::unique_ptr<QuenbarScriptServer> client(const QString& program = QStringLiteral(QUENBAR_SCRIPTRELAY))
    {
        return std::make_unique<QuenbarScriptServer>(bus, program);
    }

    // Opens the file anew at each call, so that it shows what the relay has written by then.
    std::vector<PlayerLibraryTrack> tracks()
    {
        PlayerLibrary library(QString::fromStdString(dir.file("lib.sqlite")));
        library.open();
        return library.tracks();
    }

    QString source(const std::string& name, const std::string& bytes)
    {
        return QString::fromStdString(dir.write("device/" + name, bytes));
    }

    // Property names and values are parallel lists matched by position: "title" with the given
    // title, "artist" with "Band", "rating" with 80. No album is given, so such a track lands in
    // "Band/Unknown Album".
    static QVariantList addTrackArguments(const QString& file, const QString& title)
    {
        return {QString(), file, QVariantList{"title", "artist", "rating"}, QVariantList{title, "Band", 80}, true};
    }

    testsupport::TempDir dir;
    platform::NotificationBus bus;
    QString config;
    QString music;
};

TEST_F(RelayTest, StartsOnDemandAndServesQueuedRequestsInOrder)
{
    // Without this the test could pass on a leftover relay and prove nothing about starting one.
    ASSERT_FALSE(relayRuns());
    auto server = client();
    QSignalSpy added(server.get(), &QuenbarScriptServer::copyTrackNotification);
    QSignalSpy probed(server.get(), &QuenbarScriptServer::dummyTrackAdded);

    const QString beep = source("Beep.mp3", "beep");
    // All three are made while no relay is there to hear them, so the client has to keep them and
    // send them in this order later.
    server->runApplescriptAtPath(config, kImportDummyTrack, {beep});
    server->runApplescriptAtPath(config, kAddTrack, addTrackArguments(source("1.mp3", "one"), "One"));
    server->runApplescriptAtPath(config, kAddTrack, addTrackArguments(source("2.mp3", "two"), "Two"));
    EXPECT_FALSE(server->applescriptRunnerIsReady());

    // Waiting for the two tracks is enough: the probe was asked for first, so its reply has to be
    // in already, which the check of its count relies on.
    ASSERT_TRUE(spinUntil([&] { return added.size() == 2; }));
    EXPECT_TRUE(server->applescriptRunnerIsReady());
    ASSERT_EQ(probed.size(), 1);
    EXPECT_EQ(probed.at(0).at(0).toMap().value(kDummyTrackPath).toString(),
              music + "/Unknown Artist/Unknown Album/Beep.mp3");
    // The probe leaves nothing behind.
    EXPECT_FALSE(QFileInfo::exists(music + "/Unknown Artist"));

    const auto library = tracks();
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0].title, "One");
    EXPECT_EQ(library[1].title, "Two");
    // Replies are compared by position: the first belongs to "One", the track added first, and
    // carries the ID under which the library lists it.
    EXPECT_EQ(added.at(0).at(0).toMap().value(kPersistentId).toString(), library[0].persistentId);
    EXPECT_EQ(added.at(1).at(0).toMap().value(kPersistentId).toString(), library[1].persistentId);
    EXPECT_TRUE(QFileInfo::exists(music + "/Band/Unknown Album/One.mp3"));
}

TEST_F(RelayTest, ARunningRelayAnswersANewClientAtOnceAndASecondCopyEnds)
{
    auto first = client();
    QSignalSpy probed(first.get(), &QuenbarScriptServer::dummyTrackAdded);
    first->runApplescriptAtPath(config, kImportDummyTrack, {source("Beep.mp3", "b")});
    ASSERT_TRUE(spinUntil([&] { return probed.size() == 1; }));
    const uint pid = relayPid();

    // This client makes no request, so it can only become ready by hearing from the relay that
    // already runs.
    auto second = client();
    ASSERT_TRUE(spinUntil([&] { return second->applescriptRunnerIsReady(); }));

    QProcess copy;
    // The wait of 10 seconds is shorter than the idle time of 30, so a second copy that stayed on
    // would fail here instead of passing by idling out.
    copy.start(QStringLiteral(QUENBAR_SCRIPTRELAY), {});
    ASSERT_TRUE(copy.waitForFinished(10000));
    EXPECT_EQ(copy.exitCode(), 0);
    EXPECT_EQ(relayPid(), pid);
}

TEST_F(RelayTest, RepliesCarryErrorsAndOnlyTheirOwnRequestsId)
{
    auto server = client();
    QSignalSpy added(server.get(), &QuenbarScriptServer::copyTrackNotification);
    QSignalSpy playlists(server.get(), &QuenbarScriptServer::copyPlaylists);
    QSignalSpy probed(server.get(), &QuenbarScriptServer::dummyTrackAdded);

    // No reply for an unknown handler or a whole script; the next request's reply still comes.
    server->runApplescriptAtPath(config, "doSomethingElse", {1});
    server->runApplescriptAtPath(config, QString(), {});
    server->runApplescriptAtPath(config, kAddTrack, addTrackArguments(music + "/missing.mp3", "Gone"));
    server->runApplescriptAtPath(config + ".missing", kAddTrack, addTrackArguments(source("a.mp3", "a"), "A"));
    server->runApplescriptAtPath(config + ".missing", kAddToPlaylist, {"List", QVariantList{}, QVariantList{}});
    server->runApplescriptAtPath(config, kImportDummyTrack, {source("Beep.mp3", "b")});
    // The probe was sent last and requests of one client are served in order, so its reply marks
    // the point where all earlier replies have arrived and can be counted.
    ASSERT_TRUE(spinUntil([&] { return probed.size() == 1; }));

    ASSERT_EQ(added.size(), 2);
    const QVariantMap missing = added.at(0).at(0).toMap();
    EXPECT_FALSE(missing.contains(kPersistentId));
    // The error is a map of its own inside the reply, and its message names the file that was not
    // found.
    EXPECT_TRUE(missing.value(kError).toMap().value(kErrorMessage).toString().contains("missing.mp3"));
    // A configuration that cannot be read: a reply without result or error.
    const QVariantMap unloaded = added.at(1).at(0).toMap();
    EXPECT_FALSE(unloaded.contains(kPersistentId));
    EXPECT_FALSE(unloaded.contains(kError));
    ASSERT_EQ(playlists.size(), 1);
    EXPECT_EQ(playlists.at(0).at(0).toMap().value(kPersistentId), QString());
    EXPECT_TRUE(tracks().empty());

    // Another client's replies are not this one's.
    auto other = client();
    QSignalSpy otherProbed(other.get(), &QuenbarScriptServer::dummyTrackAdded);
    other->runApplescriptAtPath(config, kImportDummyTrack, {source("Beep.mp3", "b")});
    ASSERT_TRUE(spinUntil([&] { return otherProbed.size() == 1; }));
    // Delivers what is still queued, so that a reply wrongly passed to the first client would show
    // in its count.
    QCoreApplication::processEvents();
    EXPECT_EQ(probed.size(), 1);
}

// Anyone on the session bus can send on the relay's path: bodies of shapes we
// never send must leave both sides running and reach observers as nothing.
TEST_F(RelayTest, BodiesOfOtherShapesAreDroppedAndEndNeitherSide)
{
    // Qt can only put these map types into a D-Bus message once they are registered; otherwise the
    // bodies below could not be sent.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QMap<int, int>>();
    auto server = client();
    QSignalSpy probed(server.get(), &QuenbarScriptServer::dummyTrackAdded);
    server->runApplescriptAtPath(config, kImportDummyTrack, {source("Beep.mp3", "b")});
    ASSERT_TRUE(spinUntil([&] { return probed.size() == 1; }));
    const uint pid = relayPid();

    // Collects what the bus class makes of each raw body before handing it to an observer.
    std::vector<QVariantMap> seen;
    bus.observe(kExecuteScript, [&](const QVariantMap& info) { seen.push_back(info); });
    const QMap<QString, QString> strings{{kPath, config}};
    // The first body has no argument, the next three have one that is not a map of variants, and
    // the last three are such maps with values of unexpected types inside.
    const std::vector<QVariantList> bodies = {
        {},
        {QVariant::fromValue(strings)},
        {QVariant::fromValue(QMap<int, int>{{1, 2}})},
        {QStringList{kPath, config}},
        {QVariantMap{{kFunction, QVariant::fromValue(strings)}}},
        {QVariantMap{{kArguments, QStringList{"a"}}, {kPath, QVariant::fromValue(QMap<int, int>{{3, 4}})}}},
        {QVariantMap{{kArguments, QVariantList{QVariant::fromValue(strings), 1.5, true}}}},
    };
    // The names include ones the relay listens to and ones the client listens to, so both sides
    // get each shape: 5 names with 7 bodies make 35 signals. They are built by hand because the
    // bus class posts only maps of variants.
    for (const QString& name : {kExecuteScript, kRespondIfReady, kIsReady, kAddTrackDidRun, kAddDummyTrackDidRun})
        for (const QVariantList& body : bodies) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/quenbar/ScriptRelay"),
                                                             QStringLiteral("org.quenbar.ScriptRelay"), name);
            signal.setArguments(body);
            ASSERT_TRUE(QDBusConnection::sessionBus().send(signal));
        }
    // Only one of the five names is observed, so one notification per body is expected, even where
    // nothing of the body is left.
    ASSERT_TRUE(spinUntil([&] { return seen.size() == bodies.size(); }));
    // A list holding anything unexpected may come out empty but not in part: the one with a map,
    // 1.5 and true must not arrive as 1.5 and true.
    for (const QVariantMap& info : seen)
        EXPECT_TRUE((info.isEmpty() || info == QVariantMap{{kArguments, QVariantList{}}}))
            << info.keys().join(',').toStdString();

    // Both still serve, and the relay is the same process.
    server->runApplescriptAtPath(config, kImportDummyTrack, {source("Beep.mp3", "b")});
    ASSERT_TRUE(spinUntil([&] { return probed.size() == 2; }));
    EXPECT_EQ(relayPid(), pid);
    EXPECT_FALSE(probed.at(1).at(0).toMap().contains(kError));
}

// Another program on the bus floods the relay with well-formed requests, all
// there before the program's own: the program's request is answered in its
// turn, long before the flood would have run out, and the flood's excess is
// dropped instead of waiting in the relay.
TEST_F(RelayTest, AFloodFromAnotherSenderIsCutShortAndTheProgramsRequestTakesItsTurn)
{
    auto server = client();
    QSignalSpy probed(server.get(), &QuenbarScriptServer::dummyTrackAdded);
    const QString beep = source("Beep.mp3", "b");
    server->runApplescriptAtPath(config, kImportDummyTrack, {beep});
    ASSERT_TRUE(spinUntil([&] { return probed.size() == 1; }));

    int floodAnswered = 0;
    // Stays -1 until the program's own second reply takes a snapshot of the count. The signal is
    // connected after the first reply, so that one does not set it.
    int floodAnsweredBeforeOurs = -1;
    // The observer sees replies to every sender, so the flood's are picked out by their request
    // IDs.
    bus.observe(kAddDummyTrackDidRun, [&](const QVariantMap& info) { floodAnswered += relaytest::isFlood(info); });
    QObject::connect(server.get(), &QuenbarScriptServer::dummyTrackAdded,
                     [&] { floodAnsweredBeforeOurs = floodAnswered; });

    // The relay hears nothing until all of it waits for it, the flood first.
    const uint relay = relayPid();
    ::kill(static_cast<pid_t>(relay), SIGSTOP);
    // Let go on every way out of the test.
    struct Resume {
        explicit Resume(pid_t stopped) : pid(stopped) {}
        // A copy would send SIGCONT a second time, when it is destroyed. This is also why the
        // optional below is filled with emplace().
        Resume(const Resume&) = delete;
        Resume& operator=(const Resume&) = delete;
        ~Resume() { ::kill(pid, SIGCONT); }
        pid_t pid;
    };
    // An optional lets reset() wake the relay at a chosen moment, while an early return from a
    // failed assertion wakes it through the destructor. A relay left stopped could not act on the
    // quit that TearDown() sends.
    std::optional<Resume> resume;
    resume.emplace(static_cast<pid_t>(relay));
    // A connection of its own has its own unique name on the bus, which makes the flood come from
    // another sender than the program.
    QDBusConnection flooder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flooder"));
    constexpr int kFlood = 3000;
    ASSERT_TRUE(relaytest::flood(flooder, config, beep, kFlood));
    // A call answered after the bus has passed on everything the flooder sent before it.
    ASSERT_TRUE(flooder.interface()->isServiceRegistered(platform::NotificationBus::relayServiceName()));
    server->runApplescriptAtPath(config, kImportDummyTrack, {beep});
    // Likewise for the program's connection.
    ASSERT_TRUE(relayRuns());
    resume.reset();

    ASSERT_TRUE(spinUntil([&] { return probed.size() == 2; }));
    EXPECT_FALSE(probed.at(1).at(0).toMap().contains(kError));
    // A relay working in order of arrival would have answered all 3000 first; taking turns has to
    // bring ours in before 1500.
    EXPECT_LT(floodAnsweredBeforeOurs, kFlood / 2);
    EXPECT_EQ(relayPid(), relay);

    // The flooder's quit comes after every request of its that the relay kept.
    bool quit = false;
    bus.observe(kDidQuit, [&](const QVariantMap&) { quit = true; });
    ASSERT_TRUE(platform::NotificationBus::post(flooder, kQuit));
    ASSERT_TRUE(spinUntil([&] { return quit; }));
    // The relay has quit, so the count is final: fewer than 1500 of the 3000 requests were ever
    // answered.
    EXPECT_LT(floodAnswered, kFlood / 2);
    QDBusConnection::disconnectFromBus(QStringLiteral("flooder"));
}

TEST_F(RelayTest, QuitsWhenIdleCountingFromTheLastRequest)
{
    // Replaces the value from SetUp() before the first request starts a relay.
    qputenv("QUENBAR_RELAY_IDLE_MS", "1500");
    auto server = client();
    QSignalSpy probed(server.get(), &QuenbarScriptServer::dummyTrackAdded);
    bool didQuit = false;
    bus.observe(kDidQuit, [&](const QVariantMap&) { didQuit = true; });
    server->runApplescriptAtPath(config, kImportDummyTrack, {source("Beep.mp3", "b")});
    ASSERT_TRUE(spinUntil([&] { return probed.size() == 1; }));
    // Asked whether it is ready far more often than its idle time, it still quits.
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    ASSERT_TRUE(spinUntil(
        [&] {
            // That is about 15 questions in each idle period, so a relay that counted them as
            // activity would never quit.
            if (sinceAsked.elapsed() >= 100) {
                bus.post(kRespondIfReady);
                sinceAsked.restart();
            }
            // The farewell and the loss of the bus name are separate events; the next request is
            // to be made only after both.
            return didQuit && !relayRuns();
        },
        60000));
    // The client has to notice the end of the relay, or it would send the next request to nobody.
    EXPECT_FALSE(server->applescriptRunnerIsReady());

    // The next request starts a new relay.
    server->runApplescriptAtPath(config, kImportDummyTrack, {source("Beep.mp3", "b")});
    ASSERT_TRUE(spinUntil([&] { return probed.size() == 2; }));
}

TEST_F(RelayTest, ARequestLostWithAKilledRelayIsSentToANewOne)
{
    auto server = client();
    QSignalSpy added(server.get(), &QuenbarScriptServer::copyTrackNotification);
    QSignalSpy probed(server.get(), &QuenbarScriptServer::dummyTrackAdded);
    server->runApplescriptAtPath(config, kImportDummyTrack, {source("Beep.mp3", "b")});
    ASSERT_TRUE(spinUntil([&] { return probed.size() == 1; }));

    // The relay hangs with the request and is killed: a new relay answers it.
    ::kill(static_cast<pid_t>(relayPid()), SIGSTOP);
    // The stopped relay still holds its bus name, so the client sends the request to it instead of
    // starting another.
    server->runApplescriptAtPath(config, kAddTrack, addTrackArguments(source("1.mp3", "one"), "One"));
    QCoreApplication::processEvents();
    // Read before the kill, while the name still has an owner, to tell the old relay from its
    // successor.
    const uint hung = relayPid();
    ::kill(static_cast<pid_t>(hung), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return added.size() == 1; }));
    EXPECT_NE(relayPid(), hung);
    EXPECT_FALSE(added.at(0).at(0).toMap().contains(kError));
    // Though the request was sent twice, the track is in the library once.
    EXPECT_EQ(tracks().size(), 1u);
}

TEST_F(RelayTest, ARequestWithoutAnAnswerInTimeFails)
{
    // No relay can come up from this path, so the request stays unanswered until the client's own
    // time limit, set before the request is made.
    auto server = client(QString::fromStdString(dir.file("no-such-program")));
    server->setReplyTimeout(300);
    QSignalSpy added(server.get(), &QuenbarScriptServer::copyTrackNotification);
    server->runApplescriptAtPath(config, kAddTrack, addTrackArguments(source("1.mp3", "one"), "One"));
    ASSERT_TRUE(spinUntil([&] { return added.size() == 1; }));
    // The client reports the failure through the same signal as a real reply, with an error and no
    // ID.
    EXPECT_TRUE(added.at(0).at(0).toMap().contains(kError));
    EXPECT_FALSE(added.at(0).at(0).toMap().contains(kPersistentId));
}

} // namespace
