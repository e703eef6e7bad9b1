#include "RelayOnTheBus.h"

#include "media/QBCopyToiTunes.h"
#include "media/QuenbarScriptServer.h"
#include "playerlibrary/PlayerLibrary.h"

#include "platform/NotificationBus.h"
#include "platform/Workers.h"
#include "support/CopyToFolderRig.h"
#include "support/QtPrinters.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

namespace {

using testsupport::RecordingWizard;

// A classic iPod's tracks (files on a disk) copied into the player library
// through the real ScriptRelay.
class MediaPlayerCopyTest : public ::testing::Test, protected testsupport::MediaServices {
protected:
    void SetUp() override
    {
        PlayerLibrary library(QString::fromStdString(temp.file("lib.sqlite")));
        ASSERT_TRUE(library.open());
        library.setMusicFolder(music);
        for (const char* key : {"importRatings", "importPlaycounts", "importSkips", "importLastPlayed"})
            defaults.setBool(QString::fromLatin1(key), true);
        defaults.setBool(QStringLiteral("importPlaylists"), false);
    }

    void TearDown() override { EXPECT_TRUE(relaytest::stopRelay(bus)); }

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
        made->iTunes_Script_Keys = {{"title", made->title}, {"album", made->album}, {"artist", made->artist}, {"rating", 80}};
        return made;
    }

    void run(const std::vector<iPodTrackPtr>& tracks)
    {
        wizard = RecordingWizard();
        engine.addToCopyingQueue(tracks, wizard);
        ASSERT_TRUE(testsupport::spinUntil([&] {
            dispatcher.runPending();
            return wizard.nexts > 0;
        }));
    }

    std::vector<std::pair<QString, QString>> rows() const
    {
        std::vector<std::pair<QString, QString>> result;
        for (const auto& row : logs.iPodLogsArray())
            result.emplace_back(row->status, row->details);
        return result;
    }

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
    QString config = QString::fromStdString(temp.write(
        "script.plist", "<plist version=\"1.0\"><dict><key>LibraryFile</key><string>" + temp.file("lib.sqlite")
                            + "</string></dict></plist>"));
    QBCopyToiTunes engine{{dispatcher, platform::Workers::sharedInstance(), defaults, logs, alertManager, window,
                           handler, scriptServer, config, QString::fromStdString(temp.file("Beep.mp3")), {}}};
    RecordingWizard wizard;
};

TEST_F(MediaPlayerCopyTest, EveryTrackIsLoggedAndCountedOnceAndASecondRunFindsThemAll)
{
    const std::vector<iPodTrackPtr> tracks = {
        track("Intro", "Band", 100, true),
        track("Lost", "Band", 100, false),
        // The same song in other letter case and a little longer; the same
        // title by another artist is another song.
        track("INTRO", "band", 108, true),
        track("Intro", "Other Band", 100, true),
    };
    run(tracks);
    EXPECT_EQ(wizard.total, 4u);
    EXPECT_EQ(wizard.done, 4u);
    EXPECT_EQ(wizard.destination, music);
    const QString duplicate = QStringLiteral("This media already exists in iTunes and has been skipped.");
    const std::vector<std::pair<QString, QString>> first = {
        {"Copied", ""},
        {"Error", QStringLiteral("File doesn't exist on the device. Source path: \"%1\"").arg(tracks[1]->path)},
        {"Duplicate", duplicate},
        {"Copied", ""},
    };
    EXPECT_EQ(rows(), first);
    const auto added = libraryTracks();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].location, music + "/Band/Album/Intro.mp3");
    EXPECT_EQ(added[0].duration, 100);
    EXPECT_EQ(added[1].location, music + "/Other Band/Album/Intro.mp3");

    run(tracks);
    EXPECT_EQ(wizard.done, 4u);
    const std::vector<std::pair<QString, QString>> second = {
        {"Duplicate", duplicate}, first[1], {"Duplicate", duplicate}, {"Duplicate", duplicate}};
    EXPECT_EQ(rows(), second);
    EXPECT_EQ(libraryTracks().size(), 2u);
}

TEST_F(MediaPlayerCopyTest, LengthsElevenSecondsApartAreTwoSongs)
{
    run({track("Intro", "Band", 100, true), track("Intro", "Band", 111, true), track("Intro", "Band", 90, true)});
    std::vector<QString> statuses;
    for (const auto& row : rows())
        statuses.push_back(row.first);
    EXPECT_EQ(statuses, (std::vector<QString>{"Copied", "Copied", "Duplicate"}));
}

TEST_F(MediaPlayerCopyTest, OptionsLeaveTheirPropertiesOutAndKeepThePairs)
{
    defaults.setBool(QStringLiteral("importRatings"), false);
    const auto song = track("Intro", "Band", 100, true);
    const auto [names, values] = engine.propertiesOf(*song);
    EXPECT_EQ(names, (QVariantList{"title", "album", "artist", "duration"}));
    EXPECT_EQ(values, (QVariantList{"Intro", "Album", "Band", 100}));
}

} // namespace
