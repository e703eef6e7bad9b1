/*
 * Copies made-up tracks into a player library in a temporary folder and checks the log, the
 * wizard's counts and the files that come of it. A test hands its tracks to the copying engine,
 * which works through the script server, while the test's own thread keeps running the dispatcher
 * until the wizard is moved on. Results are then read from the log and from the library file,
 * opened afresh. Engine, ScriptRelay and tests share that one library file, so songs copied by one
 * run are what the next run finds as duplicates.
 */
#include "RelayOnTheBus.h"

#include "media/QBCopyToiTunes.h"
#include "media/QuenbarScriptServer.h"
#include "playerlibrary/PlayerLibrary.h"

#include "platform/NotificationBus.h"
#include "platform/Workers.h"
#include "support/CopyToFolderRig.h"
#include "support/FakeDeviceDataAccess.h"
#include "support/MediaLibraryFixtures.h"
#include "support/QtPrinters.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

using testsupport::RecordingWizard;

// A classic iPod's tracks (files on a disk) copied into the player library
// through the real ScriptRelay.
class MediaPlayerCopyTest : public ::testing::Test, protected testsupport::MediaServices {
protected:
    void SetUp() override
    {
        // The library is a local object, gone before any copying starts; it leaves behind the file
        // and the music folder setting that the copies depend on.
        PlayerLibrary library(QString::fromStdString(temp.file("lib.sqlite")));
        ASSERT_TRUE(library.open());
        library.setMusicFolder(music);
        for (const char* key : {"importRatings", "importPlaycounts", "importSkips", "importLastPlayed"})
            defaults.setBool(QString::fromLatin1(key), true);
        defaults.setBool(QStringLiteral("importPlaylists"), false);
    }

    // This runs before the members are destroyed, so the bus still exists while the relay is being
    // stopped.
    void TearDown() override { EXPECT_TRUE(relaytest::stopRelay(bus)); }

    // With onDisk false the path is a plausible one with no file behind it, which is how a lost
    // track is made. The counter keeps paths distinct, and each file holds its own name as its
    // content. The rating of 4 stands in the script keys as 80, on iTunes' scale of 100.
    iPodTrackPtr track(const QString& title, const QString& artist, int duration, bool onDisk)
    {
        auto made = std::make_shared<iPodTrackObj>();
        made->title = title;
        made->artist = artist;
        made->album = QStringLiteral("Album");
        made->duration = duration;
        made->rating = 4;
        const std::string name = "ipod/" + std::to_string(++files) + ".mp3";
        made->path = QString::fromStdString(onDisk ? temp.write(name, name) : temp.file(name));
        made->iTunes_Script_Keys = {
            {"title", made->title}, {"album", made->album}, {"artist", made->artist}, {"rating", 80}};
        return made;
    }

    // A new wizard is assigned first, because the wait ends on nexts being above zero and the
    // count of an earlier run would end it at once. A failed wait returns from this helper only;
    // the test goes on to its own checks, which is where the alerts help to explain it.
    void run(const std::vector<iPodTrackPtr>& tracks)
    {
        wizard = RecordingWizard();
        engine.addToCopyingQueue(tracks, wizard);
        ASSERT_TRUE(testsupport::spinUntil([&] {
            dispatcher.runPending();
            return wizard.nexts > 0;
        }));
    }

    // The pairs come in the order of the log, which holds the latest run only: the tests expect no
    // rows of an earlier run here.
    std::vector<std::pair<QString, QString>> rows() const
    {
        std::vector<std::pair<QString, QString>> result;
        for (const auto& row : logs.iPodLogsArray())
            result.emplace_back(row->status, row->details);
        return result;
    }

    // What a run told the user, to say why one ended early.
    std::string alertsShown()
    {
        // Alerts may still be waiting in the dispatcher, so they are let through before the list
        // is read.
        dispatcher.runPending();
        std::string texts;
        for (const platform::AlertRequest& alert : presenter.shown)
            texts += "\n" + alert.messageText.toStdString() + ": " + alert.informativeText.toStdString();
        return texts;
    }

    // A fresh object reads the file each time, so the tests see what was really stored.
    std::vector<PlayerLibraryTrack> libraryTracks()
    {
        PlayerLibrary library(QString::fromStdString(temp.file("lib.sqlite")));
        library.open();
        return library.tracks();
    }

    QString music = QString::fromStdString(temp.file("Music"));
    int files = 0;
    platform::NotificationBus bus;
    QuenbarScriptServer scriptServer{bus, QStringLiteral(QUENBAR_SCRIPTRELAY)};
    // LibraryFile names the same lib.sqlite that SetUp prepares and libraryTracks reads; with
    // another path here the copies would land where no test looks.
    QString config = QString::fromStdString(
        temp.write("script.plist", "<plist version=\"1.0\"><dict><key>LibraryFile</key><string>" +
                                       temp.file("lib.sqlite") + "</string></dict></plist>"));
    // The engine is declared after the bus, the script server and the configuration, so these are
    // built before it and destroyed after it.
    QBCopyToiTunes engine{{dispatcher,
                           platform::Workers::sharedInstance(),
                           defaults,
                           logs,
                           alertManager,
                           window,
                           handler,
                           scriptServer,
                           config,
                           QString::fromStdString(temp.file("Beep.mp3")),
                           {}}};
    RecordingWizard wizard;
};

TEST_F(MediaPlayerCopyTest, EveryTrackIsLoggedAndCountedOnceAndASecondRunFindsThemAll)
{
    const std::vector<iPodTrackPtr> tracks = {
        track("Intro", "Band", 100, true),
        track("Lost", "Band", 100, false),
        // Titles in other letter case are other songs, and so is the same
        // title by another artist; the same track listed twice is one.
        track("INTRO", "Band", 100, true),
        track("intro", "Band", 100, true),
        track("Intro", "Other Band", 100, true),
    };
    // The sixth entry is the very same object as the first. Within one run it must be found as a
    // duplicate of the song just copied.
    std::vector<iPodTrackPtr> listed = tracks;
    listed.push_back(tracks[0]);
    run(listed);
    // Both counts are of listed entries, not of songs copied: four copies, one error and one
    // duplicate make six.
    EXPECT_EQ(wizard.total, 6u);
    EXPECT_EQ(wizard.done, 6u);
    EXPECT_EQ(wizard.destination, music);
    const QString duplicate = QStringLiteral("This media already exists in iTunes and has been skipped.");
    const std::vector<std::pair<QString, QString>> first = {
        {"Copied", ""},
        {"Error", QStringLiteral("File doesn't exist on the device. Source path: \"%1\"").arg(tracks[1]->path)},
        {"Copied", ""},
        {"Copied", ""},
        {"Copied", ""},
        {"Duplicate", duplicate},
    };
    EXPECT_EQ(rows(), first) << alertsShown();
    QStringList locations;
    // The music folder is cut from the front of each location. Three of the names differ in letter
    // case alone, so the temporary folder has to be on a file system that tells them apart.
    for (const PlayerLibraryTrack& added : libraryTracks())
        locations << added.location.mid(music.size());
    EXPECT_EQ(locations, (QStringList{"/Band/Album/Intro.mp3", "/Band/Album/INTRO.mp3", "/Band/Album/intro.mp3",
                                      "/Other Band/Album/Intro.mp3"}));
    EXPECT_EQ(libraryTracks().front().duration, 100);

    // Only the five distinct tracks are listed now. The lost one fails again with the same
    // message, the others are duplicates, and the library stays at four songs.
    run(tracks);
    EXPECT_EQ(wizard.done, 5u);
    const std::vector<std::pair<QString, QString>> second = {{"Duplicate", duplicate},
                                                             first[1],
                                                             {"Duplicate", duplicate},
                                                             {"Duplicate", duplicate},
                                                             {"Duplicate", duplicate}};
    EXPECT_EQ(rows(), second) << alertsShown();
    EXPECT_EQ(libraryTracks().size(), 4u);
}

TEST_F(MediaPlayerCopyTest, ALibrarySongWithinTenSecondsIsADuplicateElevenIsNot)
{
    run({track("Intro", "Band", 100, true)});
    // The library holds Intro by Band at 100 seconds. 111 is eleven away and is copied; 90 is ten
    // away from the first song and is a duplicate. The third has the same length, but its artist
    // is written "band", and letter case makes it another song.
    run({track("Intro", "Band", 111, true), track("Intro", "Band", 90, true), track("Intro", "band", 100, true)});
    std::vector<QString> statuses;
    for (const auto& row : rows())
        statuses.push_back(row.first);
    EXPECT_EQ(statuses, (std::vector<QString>{"Copied", "Duplicate", "Copied"}));
}

// Tracks of an iOS device are copied into the temporary folder for
// ScriptRelay; each copy is gone once ScriptRelay has taken it, and a copy is
// only made where there is room for it.
class DeviceMediaPlayerCopyTest : public MediaPlayerCopyTest {
protected:
    // The order matters: the base class prepares the library and options, the media library must
    // be on the device before detection reads it, and the engine gets the device only once loading
    // has ended and the handler has found an iOS device.
    void SetUp() override
    {
        MediaPlayerCopyTest::SetUp();
        testsupport::MediaLibraryFixtures::createV2(temp.file("media/iTunes_Control/iTunes/MediaLibrary.sqlitedb"));
        device.temporaryFolder = tmp;
        handler.setDevice(&device);
        handler.detectiPod();
        ASSERT_TRUE(dispatcher.runUntil([this] { return !handler.currentlyLoading(); }));
        ASSERT_TRUE(handler.isIos());
        engine.setDevice(&device);
    }

    // The track is first made without a file on disk, then copied and given a path as the device
    // sees it. The bytes go below the media folder, which the fake session is given, so
    // /iTunes_Control/Music/F00/One.mp3 is written to media/iTunes_Control/Music/F00/One.mp3. The
    // size is a fixed 1 and is not counted from the bytes.
    iPodTrackPtr deviceTrack(const QString& title, const std::string& bytes)
    {
        auto made = std::make_shared<iPodTrackObj>(*track(title, QStringLiteral("Band"), 100, false));
        const std::string path = "/iTunes_Control/Music/F00/" + title.toStdString() + ".mp3";
        temp.write("media" + path, bytes);
        made->path = QString::fromStdString(path);
        made->size = 1;
        return made;
    }

    QStringList copiesLeft() const
    {
        // Hidden entries are listed too, so a leftover with a leading dot would not go unnoticed.
        return QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QString tmp = QString::fromStdString(temp.file("tmp"));
    // The session comes before the device, which is built from it.
    testsupport::FakeDeviceDataAccess session{temp.file("backup"), temp.file("media")};
    testsupport::FakeMediaDevice device{session};
};

TEST_F(DeviceMediaPlayerCopyTest, EachTemporaryCopyIsRemovedOnceScriptRelayHasIt)
{
    run({deviceTrack("One", "one"), deviceTrack("Two", "two")});
    EXPECT_EQ(rows(), (std::vector<std::pair<QString, QString>>{{"Copied", ""}, {"Copied", ""}}));
    EXPECT_EQ(testsupport::TempDir::read(music.toStdString() + "/Band/Album/Two.mp3"), "two");
    // The songs have reached the music folder by now, so an empty list means that the copies were
    // made and then removed.
    EXPECT_EQ(copiesLeft(), QStringList());
}

TEST_F(DeviceMediaPlayerCopyTest, NoRoomInTheTemporaryFolderIsAnErrorAndCopiesNothing)
{
    // A hundred million bytes are refused for a file of three, so the engine wants far more room
    // left than the copy itself takes.
    freeBytes = 1e8;
    run({deviceTrack("One", "one")});
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].first, QStringLiteral("Error"));
    EXPECT_EQ(rows()[0].second, QStringLiteral("There is not enough free space in the temporary folder \"%1\" for a "
                                               "copy of this track.")
                                    .arg(tmp));
    EXPECT_EQ(copiesLeft(), QStringList());
    EXPECT_TRUE(libraryTracks().empty());
}

TEST_F(MediaPlayerCopyTest, OptionsLeaveTheirPropertiesOutAndKeepThePairs)
{
    defaults.setBool(QStringLiteral("importRatings"), false);
    const auto song = track("Intro", "Band", 100, true);
    // No run is needed here: the properties are asked of the engine directly.
    const auto [names, values] = engine.propertiesOf(*song);
    // Names and values are matched by position, so leaving out "rating" has to take its 80 out of
    // the other list as well. The duration is not among the script keys; it comes from the track
    // and is added after them. The other three options are on, yet add nothing for a track that
    // sets no such values.
    EXPECT_EQ(names, (QVariantList{"title", "album", "artist", "duration"}));
    EXPECT_EQ(values, (QVariantList{"Intro", "Album", "Band", 100}));
}

} // namespace
