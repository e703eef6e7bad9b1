/*
 * Drives the media library handler, the column browser's controller, the classic iPod's left pane
 * and the drag export against fake devices, disks and windows. Tests start work on the handler or
 * the export, which reads or copies on a worker thread, then turn the test dispatcher until the
 * result has been delivered; only then do they look at rows, pane calls, messages or files. The
 * three fixtures build on each other: the first holds device and panes, the second adds the
 * browser controller, the third the two copy objects. Their tests share one temporary folder, in
 * which "media" is the device's media partition and "tmp" the place for the program's own copies.
 */
#include "ipoddb/iPodMediaKind.h"
#include "media/ClassicIPodDisks.h"
#include "media/MediaLeftPanes.h"
#include "media/MediaLibraryDevice.h"
#include "media/MediaLibraryHandler.h"
#include "media/QBCopyToFolder.h"
#include "media/QBOutlineViewDataSourceForNoniOS.h"
#include "media/QBiPodInterfaceHandler.h"
#include "media/TrackDragExport.h"
#include "media/ui/iPodView.h"

#include "browser/ICloudFolderOpener.h"
#include "browser/RowRoles.h"
#include "platform/Workers.h"
#include "support/FakeDeviceDataAccess.h"
#include "support/FixtureDatabase.h"
#include "support/HangBound.h"
#include "support/MediaFakes.h"
#include "support/MediaLibraryFixtures.h"
#include "support/MediaServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using testsupport::FakeMediaDevice;
using testsupport::MediaLibraryFixtures;
using testsupport::record;
using testsupport::RecordingPanes;

namespace {

// The services base holds what the tests steer and watch, such as the handler, dispatcher, window,
// presenter and temporary folder. As a base it is built before the members below, which use its
// folder while they are being constructed.
class LibraryTest : public ::testing::Test, protected testsupport::MediaServices {
protected:
    // The handler receives addresses, so the device and the panes have to stay members of the
    // fixture and cannot be temporaries.
    LibraryTest()
    {
        // No free space is the starting point, so a test that needs room has to set it itself.
        freeBytes = 0;
        handler.setDevice(&device);
        handler.setLeftPanes(&panes);
    }

    // The device's library as the demo writes it, loaded through the handler.
    void loadDeviceLibrary()
    {
        // The database has to be in place before detectiPod, which starts the reading at once.
        // Without the file the load ends in an error message, as the failed-load test below shows.
        MediaLibraryFixtures::createV2(temp.file("media/iTunes_Control/iTunes/MediaLibrary.sqlitedb"));
        handler.detectiPod();
        // An ASSERT leaves this helper only, not the test that called it. A caller that depends on
        // the library has to check for it again, as the device drag test does with isIos.
        ASSERT_TRUE(dispatcher.runUntil([this] { return !handler.currentlyLoading(); }));
    }

    // Declared before the device because members are built in this order and the device takes the
    // session in its constructor.
    testsupport::FakeDeviceDataAccess session{temp.file("backup"), temp.file("media")};
    FakeMediaDevice device{session};
    RecordingPanes panes;
};

// Works on a plain Library without any device: addTracks and addPlaylists are static and put their
// whole result into the library they are given.
TEST_F(LibraryTest, TracksAreFiledIntoTheSpecialPlaylistsByKind)
{
    MediaLibraryHandler::Library library;
    MediaLibraryHandler::addTracks({record(1, "Song", iPodMediaKindMusic), record(2, "Clip", iPodMediaKindMusicVideo),
                                    record(3, "Film", iPodMediaKindMovie), record(4, "Show", iPodMediaKindTVShow),
                                    record(5, "Tone", iPodMediaKindRingtone), record(6, "Cast", iPodMediaKindPodcast),
                                    record(7, "Memo", iPodMediaKindVoiceMemo),
                                    record(8, "Book", iPodMediaKindAudiobook),
                                    record(9, "Lecture", iPodMediaKindiTunesU), record(10, "Odd", iPodMediaKindOther)},
                                   std::nullopt, library);
    // All ten tracks are kept, although the ringtone, the voice memo and the track of kind "other"
    // appear in none of the special playlists expected below.
    ASSERT_EQ(library.allTracks.size(), 10u);
    // The order matters as well as the contents, since the loop compares by position. "Clip"
    // stands in two rows: a music video is filed under Music and under Playlists.
    const std::pair<const char*, std::vector<QString>> expected[] = {
        {"Music", {"Song", "Clip"}}, {"Movies", {"Film"}},      {"TV Shows", {"Show"}},  {"Podcasts", {"Cast"}},
        {"iTunes U", {"Lecture"}},   {"Audio Books", {"Book"}}, {"Playlists", {"Clip"}},
    };
    // Has to stop the test on a mismatch, because the loop indexes the special playlists by the
    // positions of the expected ones.
    ASSERT_EQ(library.specialPlaylists.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const iPodPlaylistObj& playlist = *library.specialPlaylists[i];
        EXPECT_EQ(playlist.playlistName, QString::fromLatin1(expected[i].first));
        EXPECT_EQ(playlist.playListType, 2);
        std::vector<QString> titles;
        for (const iPodTrackPtr& track : playlist.allSongsInPlaylist)
            titles.push_back(track->title);
        EXPECT_EQ(titles, expected[i].second) << expected[i].first;
    }

    // Of the ids 3, 1, 99, 2, 1 the film (3) and the id that no track has (99) drop out. The rest
    // keep their order and their repetition, which gives Song, Clip, Song.
    iPodPlaylist mix{70, "Mix", 0, {3, 1, 99, 2, 1}};
    iPodPlaylist films{71, "Films", 1, {3, 4}};
    // Ids are looked up among the tracks already in the library, so addTracks has to come first.
    MediaLibraryHandler::addPlaylists({mix, films}, library);
    ASSERT_EQ(library.playlists.size(), 2u);
    std::vector<QString> titles;
    for (const iPodTrackPtr& track : library.playlists[0]->allSongsInPlaylist)
        titles.push_back(track->title);
    EXPECT_EQ(titles, (std::vector<QString>{"Song", "Clip", "Song"}));
    // A playlist whose members all drop out, here a film and a TV show, stays in the list as an
    // empty one.
    EXPECT_TRUE(library.playlists[1]->allSongsInPlaylist.empty());
    EXPECT_EQ(library.playlists[1]->playListType, 1);
}

TEST_F(LibraryTest, TrackObjectTexts)
{
    // A null trackText stands for a track number text that is absent, which is not the same as an
    // empty one.
    struct Case {
        std::int64_t durationMs;
        int rating, track, trackCount, disc, discCount;
        const char *length, *trackText, *discText;
        int stars;
    };
    // Lengths are cut, not rounded, and have no hours: 59999 ms is 0:59 and 3600000 ms is 60:00.
    // Ratings are divided by 20 and cut, so 99 gives 4 stars. A count of 0 drops the "of" part. A
    // number of 0 leaves no track text at all, even with a count of 5, while disc 0 of 2 still
    // reads "0".
    const Case cases[] = {
        {59999, 0, 3, 0, 1, 0, "0:59", "3", "1", 0},
        {60000, 99, 0, 5, 0, 2, "1:00", nullptr, "0", 4},
        {185000, 100, 3, 12, 1, 2, "3:05", "3 of 12", "1 of 2", 5},
        {3600000, 20, 1, 1, 2, 2, "60:00", "1 of 1", "2 of 2", 1},
    };
    for (const Case& c : cases) {
        iPodTrack r = record(1, "T", 0);
        r.durationMs = c.durationMs;
        r.rating = c.rating;
        r.trackNumber = c.track;
        r.trackCount = c.trackCount;
        r.discNumber = c.disc;
        r.discCount = c.discCount;
        const auto track = iPodTrackObj::fromRecord(r, std::nullopt);
        EXPECT_EQ(track->length, QString::fromLatin1(c.length));
        EXPECT_EQ(track->rating, c.stars);
        // The null is tested first so that it becomes an empty optional and is never turned into a
        // QString, which would compare as a present text.
        EXPECT_EQ(track->trackNumberAsText, c.trackText ? std::optional<QString>(c.trackText) : std::nullopt);
        EXPECT_EQ(track->discNumberAsText, QString::fromLatin1(c.discText));
    }
    // The media type is a text of its own and does not follow the filing: a music video is called
    // "Movies" here, yet it is listed under Music. Without a mount point the path stays the
    // location on the device.
    const auto track = iPodTrackObj::fromRecord(record(2, "T", iPodMediaKindMusicVideo), std::nullopt);
    EXPECT_EQ(track->mediaType, QStringLiteral("Movies"));
    EXPECT_EQ(track->typeImage, QStringLiteral("ipod-movies_icon16"));
    EXPECT_EQ(track->path, QStringLiteral("/iTunes_Control/Music/F00/2.mp3"));
    EXPECT_EQ(track->dateLastPlayed.toSecsSinceEpoch(), 0);
    ASSERT_EQ(track->iTunes_Script_Keys.size(), 11u);
    EXPECT_EQ(track->iTunes_Script_Keys.front().first, QStringLiteral("title"));
    EXPECT_EQ(track->iTunes_Script_Keys.back().first, QStringLiteral("trackNumber"));
}

TEST_F(LibraryTest, ClassicPathsStayBelowTheMountPoint)
{
    // An empty result means that there is no file to copy. Locations that climb out of the mount
    // point give it, and so do those that end on the mount point itself, such as "/" or
    // "/iPod_Control/..". The folder "My: IPOD2" begins with the mount point's own name, so a
    // comparison of prefixes has to include the separator after it.
    const std::pair<const char*, const char*> cases[] = {
        {"/iPod_Control/Music/F00/A.mp3", "/media/u/My: IPOD/iPod_Control/Music/F00/A.mp3"},
        {"/iPod_Control/../../../home/u/.ssh/id_rsa", ""},
        {"/..", ""},
        // Without a leading "/" the location is still below the mount point, not beside it.
        {"2/secret.txt", "/media/u/My: IPOD/2/secret.txt"},
        {"/../My: IPOD2/secret.txt", ""},
        {"", ""},
        {"/", ""},
        {"/iPod_Control/..", ""},
    };
    for (const auto& [location, path] : cases) {
        iPodTrack r = record(1, "T", 0);
        r.location = location;
        EXPECT_EQ(iPodTrackObj::fromRecord(r, QStringLiteral("/media/u/My: IPOD"))->path, QString::fromLatin1(path))
            << location;
    }
    iPodTrack withNul = record(1, "T", 0);
    // The length is given because the constructor would otherwise end at the NUL: 19 characters
    // before it, the NUL itself and ".txt" make 24. C file functions would open "A.mp3" for such a
    // name, so the whole location is refused.
    withNul.location = std::string("/iPod_Control/A.mp3\0.txt", 24);
    EXPECT_EQ(iPodTrackObj::fromRecord(withNul, QStringLiteral("/media/ipod"))->path, QString());
    iPodTrack atRoot = record(1, "T", 0);
    atRoot.location = "/iPod_Control/A.mp3";
    // A mount point that already ends in "/" must not lead to a doubled separator.
    EXPECT_EQ(iPodTrackObj::fromRecord(atRoot, QStringLiteral("/media/ipod/"))->path,
              QStringLiteral("/media/ipod/iPod_Control/A.mp3"));
}

TEST_F(LibraryTest, SearchMatchesTitleArtistOrAlbumIgnoringCaseAndDiacritics)
{
    iPodTrack a = record(1, "Harbor", 0, "Fernleafs", "Coastal");
    iPodTrack b = record(2, "Other", 0, "Mira", "Côte d'Azur");
    iPodTrack c = record(3, "Third", 0, "Ostin", "Evening");
    MediaLibraryHandler::Library library;
    MediaLibraryHandler::addTracks({a, b, c}, std::nullopt, library);
    // Each row pairs a search text with the expected answer for tracks a, b and c. "cote" finds
    // "Côte d'Azur", and "o" is found in Harbor, Other and Ostin.
    for (const auto& [text, matches] : std::initializer_list<std::pair<const char*, std::vector<bool>>>{
             {"FER", {true, false, false}}, {"cote", {false, true, false}}, {"o", {true, true, true}}}) {
        // matchesSearch expects text that is already folded, so the caller folds it once and uses
        // it for all tracks.
        const QString folded = MediaLibraryHandler::folded(QString::fromUtf8(text));
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(MediaLibraryHandler::matchesSearch(*library.allTracks[i], folded), matches[i]) << text << i;
    }
    // The text is taken literally. As a wildcard "v?n" would match the "ven" in the album
    // "Evening".
    EXPECT_FALSE(MediaLibraryHandler::matchesSearch(*library.allTracks[2], MediaLibraryHandler::folded("v?n")));
}

TEST_F(LibraryTest, DiskSpaceRuleAndColumnRule)
{
    MediaLibraryHandler::Library library;
    iPodTrack big = record(1, "Big", 0);
    // 1500 MiB is about 1.46 GiB. With 2.0 GiB free some 0.54 GiB would remain and the copy is
    // allowed; with 1.9 GiB some 0.44 GiB would remain and it is refused. The reserve therefore
    // lies between these two.
    big.fileSize = 1500LL * 1048576;
    MediaLibraryHandler::addTracks({big}, std::nullopt, library);
    freeBytes = 0.4 * 1073741824.0;
    // The reserve applies even when there is nothing to copy: 0.4 GiB is too little for an empty
    // list.
    EXPECT_FALSE(handler.mediaCopyingCheckisEnoughDiskSpace("/x", {}));
    freeBytes = 2.0 * 1073741824.0;
    EXPECT_TRUE(handler.mediaCopyingCheckisEnoughDiskSpace("/x", library.allTracks));
    freeBytes = 1.9 * 1073741824.0;
    EXPECT_FALSE(handler.mediaCopyingCheckisEnoughDiskSpace("/x", library.allTracks));
    // The order number and the type image keep their places; the name column stands for those that
    // may be moved.
    EXPECT_FALSE(MediaLibraryHandler::shouldReorderColumn("ORDER_NUMBER"));
    EXPECT_FALSE(MediaLibraryHandler::shouldReorderColumn("TYPE_IMAGE"));
    EXPECT_TRUE(MediaLibraryHandler::shouldReorderColumn("NAME"));
}

TEST_F(LibraryTest, DeviceLibraryLoadsOnAWorkerAndIsDroppedWithTheDevice)
{
    {
        const std::string path = temp.file("media/iTunes_Control/iTunes/MediaLibrary.sqlitedb");
        MediaLibraryFixtures::createV2(path);
        // The two items share one base location, which the reader has to join with each file name.
        // The container holds item 1 only, so the playlist "Mine" has one song while the library
        // has two.
        testsupport::FixtureDatabase(path).exec(
            "INSERT INTO base_location VALUES (1, 'iTunes_Control/Music/F00');"
            "INSERT INTO item VALUES (1, 1, NULL, NULL, NULL, NULL, 1, 1);"
            "INSERT INTO item_extra (item_pid, title, media_kind, location, file_size) VALUES (1, 'Song', 1, 'S.mp3', 9);"
            "INSERT INTO item VALUES (2, 1, NULL, NULL, NULL, NULL, 2, 1);"
            "INSERT INTO item_extra (item_pid, title, media_kind, location, file_size, date_created) VALUES (2, 'Clip', "
            "33, 'C.m4v', 9, -5);"
            "INSERT INTO container VALUES (5, 'Mine', 0, 1, 0, 0, 1);"
            "INSERT INTO container_items VALUES (5, " +
            MediaLibraryFixtures::memberBlob({1}) + ");");
    }
    handler.detectiPod();
    // Still true at this point however fast the worker is, because the result takes effect only
    // when the dispatcher runs.
    EXPECT_TRUE(handler.currentlyLoading());
    EXPECT_TRUE(window.loadingSheet().shown);
    EXPECT_EQ(window.loadingSheet().text, QStringLiteral("Loading library, please wait..."));
    ASSERT_TRUE(dispatcher.runUntil([this] { return !handler.currentlyLoading(); }));
    EXPECT_TRUE(handler.iPodFullyLoaded());
    EXPECT_TRUE(handler.isAniPodLoaded());
    EXPECT_TRUE(handler.isIos());
    EXPECT_TRUE(handler.showiPodView());
    EXPECT_FALSE(window.loadingSheet().shown);
    EXPECT_EQ(window.currentView(), QBView::IPod);
    EXPECT_EQ(panes.calls, std::vector<std::string>{"iOS"});
    ASSERT_EQ(handler.specialPlaylistsArray().size(), 7u);
    ASSERT_EQ(handler.playlistsArray().size(), 1u);
    EXPECT_EQ(handler.playlistsArray()[0].playlistName, QStringLiteral("Mine"));
    ASSERT_EQ(handler.arrangedTracks().size(), 2u);
    // The base location and the file name are joined and get a leading "/", although the database
    // stores neither with one.
    EXPECT_EQ(handler.arrangedTracks()[0]->path, QStringLiteral("/iTunes_Control/Music/F00/S.mp3"));

    // No title, artist or album contains "xy", so nothing is left. The single letter "x" is in
    // none of them either, yet both tracks come back: a search of one character does not filter.
    handler.searchForString("xy");
    EXPECT_TRUE(handler.arrangedTracks().empty());
    handler.searchForString("x");
    EXPECT_EQ(handler.arrangedTracks().size(), 2u);

    // The copy wizard's counts; the music video, in two special playlists, is copied once.
    std::vector<QBStartCopyArrayObject> rows = {{"Music", "Music", 1, {}},
                                                {"Movies", "Movies", 0, {}},
                                                {"Playlists", "Playlists", 1, {}},
                                                {"Nope", "x", 1, "kept"}};
    // Finds each row's special playlist by name and writes its count into the row. A name without
    // a playlist keeps the text it had.
    handler.setCopyWithStats(rows);
    EXPECT_EQ(rows[0].titleWithStats, QStringLiteral("Music (2)"));
    EXPECT_EQ(rows[1].titleWithStats, QStringLiteral("Movies (0)"));
    EXPECT_EQ(rows[2].titleWithStats, QStringLiteral("Playlists (1)"));
    EXPECT_EQ(rows[3].titleWithStats, QStringLiteral("kept"));
    // The rows switched on count 2 and 1, but the clip is in both Music and Playlists, so only two
    // different tracks remain.
    EXPECT_EQ(handler.tracksToCopy().size(), 2u);
    // Refers to an object from the handler's playlists, so it is used only before the flush below.
    const iPodPlaylistObj& mine = *handler.playlistsArray()[0].playlist;
    // With a first argument of 0 the playlist is offered and its own songs are counted. Any
    // selected tracks take precedence over it, as the call with 3 shows, and selectionIsPlayList
    // remembers which of the two it was.
    EXPECT_EQ(handler.setCopySelectionWithStats(0, &mine), QStringLiteral("Only Selected Playlist \"Mine\" (1)"));
    EXPECT_TRUE(handler.selectionIsPlayList());
    EXPECT_EQ(handler.setCopySelectionWithStats(3, &mine), QStringLiteral("Only Selected Media (3)"));
    EXPECT_FALSE(handler.selectionIsPlayList());

    handler.flushData();
    EXPECT_FALSE(handler.iPodFullyLoaded());
    EXPECT_TRUE(handler.specialPlaylistsArray().empty());
    EXPECT_TRUE(handler.arrangedTracks().empty());
    EXPECT_EQ(panes.calls.back(), "remove");
}

TEST_F(LibraryTest, FailedLoadShowsTheReadersTextAndLeavesNothing)
{
    // No database has been written, so the reader fails on the worker and its text arrives through
    // the dispatcher.
    handler.detectiPod();
    ASSERT_TRUE(dispatcher.runUntil([this] { return !handler.currentlyLoading(); }));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, QStringLiteral("Error in loading iPod Database"));
    EXPECT_EQ(presenter.shown[0].informativeText, QStringLiteral("Your iPod library seems empty."));
    EXPECT_FALSE(handler.iPodFullyLoaded());
    EXPECT_FALSE(window.loadingSheet().shown);
    // The list holds "remove" alone: the iOS pane is not set up first and taken away afterwards.
    EXPECT_EQ(panes.calls, std::vector<std::string>{"remove"});
    // The device stays connected: its menus stay on.
    EXPECT_TRUE(window.aDeviceIsConnected());
}

TEST_F(LibraryTest, ALoadOverTakenByAFlushIsDropped)
{
    MediaLibraryFixtures::createV2(temp.file("media/iTunes_Control/iTunes/MediaLibrary.sqlitedb"));
    handler.detectiPod();
    // Set before the flush, so that the handler already finds the device gone when it drops the
    // load.
    device.connected = false;
    handler.flushData(); // the device went while its library was read
    EXPECT_FALSE(handler.currentlyLoading());
    EXPECT_FALSE(window.loadingSheet().shown);
    // The worker has to finish before the dispatcher runs. Otherwise its late result might not be
    // queued yet, and the checks below would pass without the result having been dropped.
    ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
    dispatcher.runPending();
    EXPECT_FALSE(handler.iPodFullyLoaded());
    EXPECT_EQ(panes.calls, std::vector<std::string>{"remove"});
}

TEST_F(LibraryTest, ClassicIPodIsMountedLoadedAndDroppedWhenItGoes)
{
    // Takes the iOS device out of play, so that the library can come only from the mounted disk.
    device.connected = false;
    const std::string disk = temp.file("IPOD");
    // The database writes locations with ":" as separator; the check on the track's path shows
    // them turned into "/" and placed below the mount point.
    MediaLibraryFixtures::writeiTunesDB(disk + "/iPod_Control/iTunes/iTunesDB",
                                        {{"Song", "Band", ":iPod_Control:Music:F00:A.mp3"}}, {{"Road", {0}}});
    disks.mounted = {{"/dev/sdb1", disk}};
    ASSERT_TRUE(pollWatcher());
    ASSERT_TRUE(dispatcher.runUntil([this] { return handler.iPodFullyLoaded(); }));
    EXPECT_TRUE(handler.doesARegularIpodExists());
    EXPECT_FALSE(handler.isIos());
    EXPECT_EQ(panes.calls, std::vector<std::string>{"classic"});
    EXPECT_FALSE(device.ignoring);
    EXPECT_EQ(handler.arrangedTracks().at(0)->path, QString::fromStdString(disk + "/iPod_Control/Music/F00/A.mp3"));

    // An empty list of mounts is how the watcher learns that the iPod has gone.
    disks.mounted.clear();
    ASSERT_TRUE(pollWatcher());
    EXPECT_FALSE(handler.iPodFullyLoaded());
    EXPECT_FALSE(handler.doesARegularIpodExists());
    EXPECT_EQ(panes.calls.back(), "remove");
    EXPECT_TRUE(device.calls.empty());
    // The no-device view is shown from a timer, so the dispatcher's clock has to be moved on
    // before it can be seen.
    dispatcher.advance(100);
    EXPECT_TRUE(window.noDeviceViewShown);
}

TEST_F(LibraryTest, AClassicIPodWhoseDatabaseFailsLeavesTheNoDeviceViewWithNothingToAct)
{
    device.connected = false;
    const std::string disk = temp.file("IPOD");
    // The file is there but cannot be read as a database, so the mount succeeds and only the load
    // fails.
    temp.write("IPOD/iPod_Control/iTunes/iTunesDB", "mhbd garbage");
    disks.mounted = {{"/dev/sdb1", disk}};
    ASSERT_TRUE(pollWatcher());
    // The steps follow the failure: first the message, then the end of loading, then the timer
    // that brings the no-device view. Checking the window sooner would see it halfway.
    ASSERT_TRUE(dispatcher.runUntil([this] { return presenter.shown.size() == 1; }));
    ASSERT_TRUE(dispatcher.runUntil([this] { return !handler.currentlyLoading(); }));
    dispatcher.advance(100);

    // The device's own path, never the program's private copy.
    const QString message = presenter.shown[0].informativeText;
    EXPECT_TRUE(message.contains(QString::fromStdString(disk + "/iPod_Control/iTunes/iTunesDB")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QString::fromStdString(temp.file("tmp")))) << message.toStdString();

    // The window's no-device view, with its menus set for no device.
    EXPECT_TRUE(window.noDeviceViewShown);
    EXPECT_FALSE(window.aDeviceIsConnected());
    EXPECT_EQ(window.menusForADevice, false);
    EXPECT_FALSE(handler.doesARegularIpodExists());
    EXPECT_FALSE(device.ignoring);
}

TEST_F(LibraryTest, IPodLeavingWithoutALibraryChangesNothing)
{
    device.connected = false;
    // A disk that is present but not mounted makes the handler try to mount it on a worker.
    disks.unmounted = {"/dev/sdc1"};
    ASSERT_TRUE(pollWatcher());
    ASSERT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
    dispatcher.runPending(); // its mount failed
    disks.unmounted.clear();
    ASSERT_TRUE(pollWatcher());
    dispatcher.runPending();
    EXPECT_TRUE(panes.calls.empty());
    EXPECT_TRUE(device.calls.empty());
    // A pending timer would mean that the change to the no-device view had been scheduled,
    // although no library was ever shown.
    EXPECT_EQ(dispatcher.pendingTimers(), 0u);
    EXPECT_FALSE(handler.doesARegularIpodExists());
}

// ---- the classic iPod's left pane -------------------------------------------------

class RecordingOutline : public OutlineView {
public:
    QBOutlineViewDataSourceProtocol* dataSource() const override { return nullptr; }
    // The pane reads the selection from here, so a test can choose a row by setting the field.
    // Nothing is signalled by that; the test calls selectionDidChange itself.
    QModelIndex selectedItem() const override { return selected; }
    void selectItem(const QModelIndex& item) override { selected = item; }
    void deselectAll() override { selected = QPersistentModelIndex(); }
    QModelIndex itemAtRow(int) const override { return {}; }
    void expandItem(const QModelIndex& item) override { expanded.push_back(item); }
    // Every row counts as closed, so no request to expand is left out on the ground that the row
    // is already open.
    bool isItemExpanded(const QModelIndex&) const override { return false; }

    // Persistent indexes follow their rows when the model changes and become invalid when it is
    // reset, whereas a plain QModelIndex must not be kept across such changes.
    QPersistentModelIndex selected;
    std::vector<QPersistentModelIndex> expanded;
};

TEST_F(LibraryTest, ClassicPaneShowsNothingUntilTheLibraryIsLoaded)
{
    RecordingOutline outline;
    ICloudFolderOpener opener(defaults, presenter, workspace, [] { return false; });
    QBOutlineViewDataSourceForNoniOS pane({outline, handler, window, dispatcher, opener, logs});
    // Reloading without a library has to be harmless and leave no rows, since the pane exists
    // before any iPod does.
    pane.reloadData();
    EXPECT_EQ(pane.rowCount(), 0);

    device.connected = false;
    const std::string disk = temp.file("IPOD");
    // The third value marks the second playlist as a smart one, which the different icons below
    // depend on.
    MediaLibraryFixtures::writeiTunesDB(disk + "/iPod_Control/iTunes/iTunesDB",
                                        {{"Song", "Band", ":iPod_Control:Music:F00:A.mp3"}},
                                        {{"Mine", {0}}, {"Smart", {0}, true}});
    disks.mounted = {{"/dev/sdb1", disk}};
    ASSERT_TRUE(pollWatcher());
    ASSERT_TRUE(dispatcher.runUntil([this] { return handler.iPodFullyLoaded(); }));
    pane.reloadData();
    ASSERT_EQ(pane.rowCount(), 3);
    const QModelIndex iPod = pane.index(0, 0);
    // Row 6 is the last of the seven special playlists, "Playlists", and the user's own playlists
    // are its children.
    const QModelIndex playlists = pane.index(6, 0, iPod);
    ASSERT_EQ(pane.rowCount(playlists), 2);
    EXPECT_EQ(pane.data(pane.index(1, 0, playlists), ImageNameRole).toString(),
              QStringLiteral("ipod-smart-playlist_icon16"));
    EXPECT_EQ(pane.data(pane.index(0, 0, playlists), ImageNameRole).toString(),
              QStringLiteral("ipod-user-playlist_icon16"));

    // A group hands the selection to its first row; "Playlists" is never selected.
    EXPECT_FALSE(pane.shouldSelectItem(iPod));
    EXPECT_EQ(outline.selected, pane.index(0, 0, iPod));
    EXPECT_FALSE(pane.shouldSelectItem(playlists));
    EXPECT_TRUE(pane.shouldSelectItem(pane.index(0, 0, playlists)));
    // Earlier steps may have asked for expansions, so the list is emptied to count only the calls
    // that follow.
    outline.expanded.clear();
    pane.expandItem(QStringLiteral("iPod"));
    EXPECT_TRUE(outline.expanded.empty());
    pane.expandItem(QStringLiteral("Photos"));
    EXPECT_EQ(outline.expanded.size(), 1u);

    // Selecting a user playlist shows its songs.
    outline.selected = pane.index(0, 0, playlists);
    pane.selectionDidChange();
    ASSERT_NE(handler.selectedPlaylist(), nullptr);
    EXPECT_EQ(handler.selectedPlaylist()->playlistName, QStringLiteral("Mine"));
}

// ---- the media view's controller ---------------------------------------------------

class BrowserTest : public LibraryTest {
protected:
    // Files the records as a real load would and shows the Music playlist. The records are of kind
    // 0 or another kind that lands there; others would not appear.
    void show(std::vector<iPodTrack> records)
    {
        MediaLibraryHandler::Library library;
        MediaLibraryHandler::addTracks(records, std::nullopt, library);
        // Taken from the library before the move on the next line empties it. The member then
        // keeps the tracks for the rest of the test.
        PanePlaylist all{"Music", 2, library.specialPlaylists[0]};
        m_library = std::move(library);
        handler.setSelectedPlaylistContent(all);
    }
    std::vector<QString> trackTitles() const
    {
        std::vector<QString> titles;
        for (const iPodTrackPtr& track : controller.trackRows())
            titles.push_back(track->title);
        return titles;
    }

    // The controller works on the handler and defaults of the base fixture, which are already
    // built at this point.
    QBiPodInterfaceHandler controller{handler, defaults};
    MediaLibraryHandler::Library m_library;
};

TEST_F(BrowserTest, ColumnsListEveryValueOfTheTracksThatPassTheColumnsBefore)
{
    EXPECT_EQ(controller.rows(QBiPodInterfaceHandler::Genre), QStringList{"All (0 genre)"});
    show({record(1, "a", 0, "Ann", "North", "Rock"), record(2, "b", 0, "Ann", "South", "Jazz"),
          record(3, "c", 0, "Bob", "East", "rock"), record(4, "d", 0, "Cy", "West", ""),
          record(5, "e", 0, "Who?", "Whom", "Jazz")});
    // Row 0 is "All" with the number of values. "Rock" and "rock" are listed and counted apart,
    // and the track with an empty genre adds no row, which makes three.
    EXPECT_EQ(controller.rows(QBiPodInterfaceHandler::Genre), (QStringList{"All (3 genre)", "Jazz", "Rock", "rock"}));
    EXPECT_EQ(controller.rows(QBiPodInterfaceHandler::Artist),
              (QStringList{"All (4 artist)", "Ann", "Bob", "Cy", "Who?"}));
    // Ann's first track is Rock, and she is still listed under Jazz.
    controller.selectRow(QBiPodInterfaceHandler::Genre, 1);
    EXPECT_EQ(controller.rows(QBiPodInterfaceHandler::Artist), (QStringList{"All (2 artist)", "Ann", "Who?"}));
    EXPECT_EQ(controller.rows(QBiPodInterfaceHandler::Album), (QStringList{"All (2 album)", "South", "Whom"}));
    EXPECT_EQ(trackTitles(), (std::vector<QString>{"e", "b"}));
    controller.selectRow(QBiPodInterfaceHandler::Artist, 2); // "Who?" is no pattern
    EXPECT_EQ(trackTitles(), std::vector<QString>{"e"});
    // A new genre takes the artist and album back to "All".
    controller.selectRow(QBiPodInterfaceHandler::Genre, 2);
    EXPECT_EQ(controller.selectedRow(QBiPodInterfaceHandler::Artist), 0);
    EXPECT_EQ(trackTitles(), (std::vector<QString>{"c", "a"}));
}

TEST_F(BrowserTest, HiddenColumnsNeverRestrictAndTheirStateIsRemembered)
{
    show({record(1, "a", 0, "Ann", "North", "Rock"), record(2, "b", 0, "Bob", "South", "Jazz")});
    defaults.registerFactoryValues(
        {{"showGenreBrowserColumn", true}, {"showArtistBrowserColumn", true}, {"showAlbumBrowserColumn", true}});
    // Reads the stored visibility of the columns, so the factory values have to be registered
    // first.
    controller.setColumnBrowser();
    EXPECT_FALSE(controller.isBrowserCollapsed());
    controller.selectRow(QBiPodInterfaceHandler::Genre, 1);
    // Hiding a column puts its selection back to "All"; otherwise an invisible choice would go on
    // restricting the tracks.
    controller.collapseSplitView(QBiPodInterfaceHandler::Genre);
    EXPECT_EQ(controller.selectedRow(QBiPodInterfaceHandler::Genre), 0);
    // The resize, not the collapse itself, writes the state to the defaults.
    controller.splitViewDidResizeSubviews();
    EXPECT_FALSE(defaults.boolForKey("showGenreBrowserColumn"));
    controller.collapseSplitView(QBiPodInterfaceHandler::Artist);
    controller.collapseSplitView(QBiPodInterfaceHandler::Album);
    EXPECT_TRUE(controller.isBrowserCollapsed());
    controller.expandSplitView(QBiPodInterfaceHandler::Album);
    EXPECT_FALSE(controller.isBrowserCollapsed());
    // The artist column is still hidden, so storing at this resize would turn the value to false.
    // That it stays true shows that the resize was passed over.
    defaults.setBool("showArtistBrowserColumn", true);
    controller.splitViewDidResizeSubviews(); // the browser coming back is not stored
    EXPECT_TRUE(defaults.boolForKey("showArtistBrowserColumn"));

    for (const char* key : {"showGenreBrowserColumn", "showArtistBrowserColumn", "showAlbumBrowserColumn"})
        defaults.setBool(key, false);
    controller.setColumnBrowser();
    EXPECT_TRUE(controller.isBrowserCollapsed());
}

TEST_F(BrowserTest, TrackColumnsAndThePlaylistOrderColumn)
{
    controller.setTableColumnMenu();
    // Columns 0 to 5 and 7 are shown from the start. Column 6 is hidden, which makes it the one to
    // toggle below.
    for (int tag = 0; tag < QBiPodInterfaceHandler::kTrackColumns; ++tag)
        EXPECT_EQ(controller.isTrackColumnShown(tag), tag <= 5 || tag == 7) << tag;
    controller.toggleColumn(6);
    EXPECT_TRUE(controller.isTrackColumnShown(6));
    // Tags that name no column are ignored and must not reach the state of the columns.
    controller.toggleColumn(16);
    controller.toggleColumn(-1);
    EXPECT_FALSE(controller.isTrackColumnShown(16));

    MediaLibraryHandler::Library library;
    MediaLibraryHandler::addTracks({record(1, "a", 0)}, std::nullopt, library);
    // Both calls show the same tracks; only the type differs. The order column belongs to a
    // playlist of type 0 and not to a special one of type 2.
    handler.setSelectedPlaylistContent({"Mine", 0, library.specialPlaylists[0]});
    EXPECT_TRUE(controller.showsOrderColumn());
    handler.setSelectedPlaylistContent({"Music", 2, library.specialPlaylists[0]});
    EXPECT_FALSE(controller.showsOrderColumn());
}

TEST_F(BrowserTest, MediaViewShowsTheBrowserAndTheTracks)
{
    iPodView view(handler, controller);
    view.resize(900, 600);
    show({record(1, "a", 0, "Ann", "North", "Rock"), record(2, "b", 0, "Bob", "South", "Jazz")});
    // "All", Jazz and Rock make three rows; choosing row 1 leaves the one Jazz track.
    EXPECT_EQ(view.browserColumn(0)->model()->rowCount(), 3);
    EXPECT_EQ(view.trackTable()->model()->rowCount(), 2);
    view.browserColumn(0)->setCurrentIndex(view.browserColumn(0)->model()->index(1, 0));
    EXPECT_EQ(view.trackTable()->model()->rowCount(), 1);
    view.browserColumn(0)->header()->sectionClicked(0); // the title: "All" again
    EXPECT_EQ(controller.selectedRow(QBiPodInterfaceHandler::Genre), 0);
    EXPECT_EQ(view.trackTable()->model()->rowCount(), 2);
    EXPECT_TRUE(view.trackTable()->horizontalHeader()->isSectionHidden(6));
    EXPECT_FALSE(view.trackTable()->horizontalHeader()->isSectionHidden(7));
}

} // namespace

namespace {

using testsupport::fileContents;

// The two arguments after the title stay empty, because the names of the copies are made from
// disc, number, title and the extension of the source.
std::shared_ptr<iPodTrackObj> draggedTrack(const QString& title, int number, int disc, const QString& path)
{
    return testsupport::musicTrack(title, {}, {}, number, disc, path);
}

// A device whose copies press Stop once they are done.
class StoppingDevice : public FakeMediaDevice {
public:
    StoppingDevice(iOSDeviceDataAccess& session, MainWindowServices& window)
        : FakeMediaDevice(session), m_window(window)
    {
    }
    // The copy is made first and reported as successful, so Stop arrives between two tracks and
    // not as a failed copy.
    bool simpleCopyIphoneFile(const iPodTrackPtr& track, const QString& localPath, bool replace) override
    {
        const bool copied = FakeMediaDevice::simpleCopyIphoneFile(track, localPath, replace);
        m_window.setStopCopying(true);
        return copied;
    }

private:
    MainWindowServices& m_window;
};

class TrackDragTest : public BrowserTest {
protected:
    // The body runs after the members are built, so folderCopy can already be given its device.
    TrackDragTest() { folderCopy.setDevice(&device); }

    // A file of the mounted iPod (classic) or of the device's media partition.
    QString source(const QString& relative, const QByteArray& bytes)
    {
        const QString path = QString::fromStdString(temp.file("media")) + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The bytes are written out at the latest when the local QFile is destroyed on return, so
        // callers can read the file straight away.
        return path;
    }

    // Runs one export to its end. The loading sheet has to be up as soon as the call returns and
    // down once the answer has been handled.
    QStringList drag(std::vector<iPodTrackPtr> tracks)
    {
        // The optional tells an export that answered with no files from one that never answered.
        // The second case returns a text that no test expects, so it cannot pass for an empty
        // list.
        std::optional<QStringList> handed;
        trackDrag.copyFilesDragAndDrop(std::move(tracks), [&handed](QStringList files) { handed = std::move(files); });
        EXPECT_TRUE(window.loadingSheet().shown);
        EXPECT_TRUE(dispatcher.runUntil([&handed] { return handed.has_value(); }));
        // The answer may come before the last queued steps, so these run before the sheet is
        // checked.
        dispatcher.runPending();
        EXPECT_FALSE(window.loadingSheet().shown);
        return handed.value_or(QStringList{QStringLiteral("<never answered>")});
    }

    // Stands before trackDrag, which takes it in its constructor and copies through it.
    QBCopyToFolder folderCopy{{dispatcher,
                               platform::Workers::sharedInstance(),
                               presenter,
                               window,
                               alertManager,
                               logs,
                               defaults,
                               handler,
                               {}}};
    TrackDragExport trackDrag{{dispatcher, platform::Workers::sharedInstance(), window, alertManager, failures, handler,
                               folderCopy, temp.file("tmp")}};
};

TEST_F(TrackDragTest, TracksAreCopiedUnderSafeDistinctNamesIntoAFreshPrivateFolder)
{
    window.setStopCopying(true); // a Stop of an earlier copy does not stop this one
    const std::vector<iPodTrackPtr> tracks = {
        draggedTrack("a/b.c", 3, 1, source("F00/A.mp3", "aaa")),
        draggedTrack("Song", 12, 0, source("F01/B.mp3", "bbb")),
        draggedTrack("Song", 12, 0, source("F02/C.mp3", "ccc")),
        draggedTrack("", 4, 1, source("F03/D.m4a", "ddd")),
        draggedTrack("Plain", 0, 0, source("F04/E", "eee")),
    };
    const QStringList files = drag(tracks);

    ASSERT_EQ(files.size(), 5);
    const QString folder = QFileInfo(files[0]).path();
    EXPECT_EQ(QFileInfo(folder).path(), QString::fromStdString(temp.file("tmp")));
    QStringList names;
    for (const QString& file : files) {
        EXPECT_EQ(QFileInfo(file).path(), folder);
        names << QFileInfo(file).fileName();
    }
    // In a title "/" becomes "-" and "." becomes "_". Numbers get two digits, and the disc goes in
    // front unless it is 0, as in 1-03. A repeated name gets " 1" before its extension. An empty
    // title gives "Untitled track" without its number 4, a track number of 0 is left out, and a
    // source without an extension gives a copy without one.
    EXPECT_EQ(names, (QStringList{"1-03 a-b_c.mp3", "12 Song.mp3", "12 Song 1.mp3", "Untitled track.m4a", "Plain"}));
    // The second "Song" has its own contents, so the equal names led neither to overwriting nor to
    // a copy used twice.
    EXPECT_EQ(fileContents(files[2]), "ccc");
    EXPECT_EQ(fileContents(files[4]), "eee");
    EXPECT_EQ(window.copyEndedSounds, 1);
    EXPECT_TRUE(presenter.shown.empty());

    // A second drag of the same tracks gets a folder of its own.
    const QStringList again = drag({tracks[0]});
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(QFileInfo(again[0]).path(), folder);
    // The name has no added number, because duplicates are counted within one folder only.
    EXPECT_EQ(QFileInfo(again[0]).fileName(), QStringLiteral("1-03 a-b_c.mp3"));
}

TEST_F(TrackDragTest, AFailedCopyIsReportedAndEndsTheExportWithTheCopiesBeforeIt)
{
    // This file is never created, so the second of three copies fails.
    const QString gone = QString::fromStdString(temp.file("media")) + QStringLiteral("/F00/gone.mp3");
    const QStringList files = drag({draggedTrack("One", 1, 0, source("F00/A.mp3", "aaa")),
                                    draggedTrack("Two", 2, 0, gone),
                                    draggedTrack("Three", 3, 0, source("F00/C.mp3", "ccc"))});

    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]).fileName(), QStringLiteral("01 One.mp3"));
    // Nothing of the failed track is left to hand over, and the export went no further.
    EXPECT_EQ(QDir(QFileInfo(files[0]).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"01 One.mp3"});
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, QStringLiteral("Error Copying File"));
    // The message gives the source as a plain path but the destination as a file URL, so the
    // expected text is built the same way.
    const QString failed = QUrl::fromLocalFile(QFileInfo(files[0]).path() + QStringLiteral("/02 Two.mp3")).toString();
    EXPECT_EQ(presenter.shown[0].informativeText,
              QStringLiteral("Quenbar cannot copy this file from the device. Source path: %1  - Dest path: %2")
                  .arg(gone, failed));
    EXPECT_EQ(window.copyEndedSounds, 0);
}

TEST_F(TrackDragTest, DeviceTracksComeOverTheDeviceAndStopHandsOverNothing)
{
    loadDeviceLibrary();
    // Copies go over the device only while an iOS library is loaded; this also catches a failure
    // inside the helper.
    ASSERT_TRUE(handler.isIos());
    source("iTunes_Control/Music/F00/1.mp3", "one");
    source("iTunes_Control/Music/F00/2.mp3", "two");
    // These are paths on the device, which it finds below its media folder, so the full paths
    // returned by source are not needed.
    const auto one = draggedTrack("One", 1, 0, "/iTunes_Control/Music/F00/1.mp3");
    const auto two = draggedTrack("Two", 2, 0, "/iTunes_Control/Music/F00/2.mp3");
    const auto gone = draggedTrack("Gone", 3, 0, "/iTunes_Control/Music/F00/3.mp3");

    const QStringList files = drag({one, two, gone});
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(fileContents(files[1]), "two");
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(presenter.shown[0].informativeText.contains(QStringLiteral(" - Details: ")))
        << presenter.shown[0].informativeText.toStdString();

    StoppingDevice stopping(session, window);
    folderCopy.setDevice(&stopping);
    // The first track has been copied when Stop is seen, yet the answer is an empty list: a
    // stopped export hands over none of its copies.
    EXPECT_EQ(drag({one, two}), QStringList());
    // Covers both exports: neither the one that failed nor the one that was stopped plays the
    // sound.
    EXPECT_EQ(window.copyEndedSounds, 0);
}

TEST_F(TrackDragTest, DraggingRowsOfTheTrackTableHandsTheirCopiesOverAsFileUrls)
{
    loadDeviceLibrary();
    iPodView view(handler, controller);
    // A drop needs its files at once, while the export answers later. The view therefore gets a
    // way to wait, which here turns the dispatcher until the export reports its end.
    view.setDragExport(&trackDrag, [this](const std::function<bool()>& finished) { dispatcher.runUntil(finished); });
    view.resize(900, 600);
    // Comes after the device library is loaded: it replaces only the playlist on show, so the
    // copies still go over the device. The record ids match the file names created below.
    show({record(1, "a", 0), record(2, "b", 0), record(3, "c", 0)});
    for (const char* id : {"1", "2", "3"})
        source(QStringLiteral("iTunes_Control/Music/F00/%1.mp3").arg(id), id);
    view.trackTable()->clearSelection();
    // Without selected rows there is no data, and so no drag begins.
    EXPECT_EQ(view.trackTable()->dragData(), nullptr);

    view.trackTable()->selectAll();
    const std::unique_ptr<QMimeData> data = view.trackTable()->dragData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(trackDrag.draggedObjects().size(), 3u);
    EXPECT_EQ(data->formats(), QStringList{"text/uri-list"});
    QStringList names;
    for (const QUrl& url : data->urls())
        names << QFileInfo(url.toLocalFile()).fileName() + QLatin1Char('=') + fileContents(url.toLocalFile());
    // Newest first, as the table lists them.
    EXPECT_EQ(names, (QStringList{"c.mp3=3", "b.mp3=2", "a.mp3=1"}));
    // Asked again, the application gets the same files: nothing is copied twice.
    EXPECT_EQ(data->urls().size(), 3);
    EXPECT_EQ(window.copyEndedSounds, 1);
}

} // namespace
