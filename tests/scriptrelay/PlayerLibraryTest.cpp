#include "playerlibrary/PlayerLibrary.h"
#include "playerlibrary/PlayerLibraryPlaces.h"

#include "support/HangBound.h"
#include "support/HeldChild.h"
#include "support/LockFaults.h"
#include "support/TempDir.h"
#include "support/WriteFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using testsupport::FolderKind;

class PlayerLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        music = QString::fromStdString(dir.file("Music"));
        ASSERT_TRUE(library.open()) << library.error().toStdString();
        library.setMusicFolder(music);
    }

    QString source(const std::string& name, const std::string& bytes)
    {
        return QString::fromStdString(dir.write("device/" + name, bytes));
    }

    static std::string read(const QString& path) { return testsupport::TempDir::read(path.toStdString()); }
    QString libraryFile() const { return QString::fromStdString(dir.file("lib/Player Library.sqlite")); }

    // A relay adding `file` to the album `album` of "Band" that dies once its
    // copy passes one mebibyte, leaving its partial file there.
    void killCopyMidway(const QString& file, const QString& album)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Dies of SIGXFSZ, as a killed relay would stop.
            const rlimit limit{1 << 20, 1 << 20};
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::setrlimit(RLIMIT_CORE, &noCore);
            PlayerLibrary writer(libraryFile());
            if (writer.open())
                writer.addTrack(file, {{"title", "Big One"}, {"artist", "Band"}, {"album", album}});
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was not cut off";
    }

    testsupport::TempDir dir;
    QString music;
    PlayerLibrary library{libraryFile()};
};

TEST_F(PlayerLibraryTest, AddedFilesLandByArtistAndAlbumUnderSafeNames)
{
    struct Case {
        QVariantMap properties;
        QString expected;
    };
    const Case cases[] = {
        {{{"title", "Song"}, {"artist", "Band"}, {"album", "First"}}, "Band/First/Song.mp3"},
        {{{"title", "a/b"}, {"artist", ".."}, {"album", "."}}, "_/_/a-b.mp3"},
        // Nothing hidden, no control characters, nothing a FAT disk refuses.
        {{{"title", ".hidden-title"}, {"artist", ".config"}, {"album", ".local"}}, "_config/_local/_hidden-title.mp3"},
        {{{"title", "Ctl\x01\x07\x1b[31mRed\nLine"}, {"artist", "AC:DC"}, {"album", "Why?"}},
         "AC-DC/Why_/Ctl[31mRed Line.mp3"},
        {{{"title", ""}}, "Unknown Artist/Unknown Album/Track.mp3"},
        {{{"title", QString(300, QChar(u'é'))}, {"artist", "Band"}, {"album", "First"}},
         "Band/First/" + QString(125, QChar(u'é')) + ".mp3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString file = source("Track.mp3", "audio " + std::to_string(n++));
        const auto id = library.addTrack(file, c.properties);
        ASSERT_TRUE(id) << library.error().toStdString();
        EXPECT_EQ(id->size(), 16);
        const QString expected = music + "/" + c.expected;
        EXPECT_TRUE(QFileInfo::exists(expected)) << expected.toStdString();
        EXPECT_EQ(library.tracks().back().location, expected);
        EXPECT_EQ(library.tracks().back().persistentId, *id);
    }
    // Nothing but the placed files is left behind (no temporary files).
    EXPECT_EQ(QDir(music + "/Band/First").entryList(QDir::Files).size(), 2);
}

// A music folder on each kind of file system a file written here lands on.
class PlayerLibraryFolders : public PlayerLibraryTest, public ::testing::WithParamInterface<FolderKind> {
protected:
    void SetUp() override
    {
        PlayerLibraryTest::SetUp();
        if (out.path().empty())
            GTEST_SKIP() << out.skipReason();
        music = QString::fromStdString(out.path());
        library.setMusicFolder(music);
    }

    testsupport::WriteFolder out{GetParam(), dir.path()};
};

INSTANTIATE_TEST_SUITE_P(FileSystems, PlayerLibraryFolders, ::testing::ValuesIn(testsupport::allFolderKinds()),
                         [](const auto& info) { return testsupport::folderKindName(info.param); });

TEST_P(PlayerLibraryFolders, TheSameFileTwiceKeepsItsIdAndAnotherOneNeverReplacesIt)
{
    const QVariantMap song{
        {"title", "Intro"}, {"artist", "Band"}, {"album", "First"}, {"rating", 80}, {"duration", 185}};
    const auto first = library.addTrack(source("a.mp3", "first"), song);
    const auto again = library.addTrack(source("b.mp3", "first"), song);
    const auto other = library.addTrack(source("c.mp3", "second"), song);
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(*again, *first);
    EXPECT_NE(*other, *first);
    EXPECT_EQ(read(music + "/Band/First/Intro.mp3"), "first");
    EXPECT_EQ(read(music + "/Band/First/Intro (2).mp3"), "second");
    EXPECT_EQ(QDir(music + "/Band/First").entryList(QDir::Files | QDir::Hidden).size(), 2);
    ASSERT_EQ(library.tracks().size(), 2u);
    EXPECT_EQ(library.tracks().front().duration, 185);
}

TEST_F(PlayerLibraryTest, WithoutCopyingAFileIsListedWhereItLies)
{
    library.setCopiesIntoMusicFolder(false);
    const QString file = source("a.mp3", "bytes");
    const auto id = library.addTrack(file, {{"title", "Song"}});
    ASSERT_TRUE(id);
    EXPECT_EQ(library.addTrack(file, {{"title", "Song"}}), id);
    EXPECT_EQ(library.tracks().size(), 1u);
    EXPECT_EQ(library.tracks().front().location, file);
    EXPECT_FALSE(QFileInfo::exists(music + "/Unknown Artist"));
    EXPECT_EQ(library.placeFor(file), file);
}

TEST_F(PlayerLibraryTest, AMissingFileIsAnErrorAndAddsNothing)
{
    EXPECT_FALSE(library.addTrack(music + "/nothing.mp3", {{"title", "Song"}}));
    EXPECT_FALSE(library.error().isEmpty());
    EXPECT_TRUE(library.tracks().empty());
}

TEST_F(PlayerLibraryTest, TheProbePlaceChangesNothing)
{
    const QString beep = source("Beep.mp3", "beep");
    EXPECT_EQ(library.placeFor(beep), music + "/Unknown Artist/Unknown Album/Beep.mp3");
    EXPECT_FALSE(QFileInfo::exists(music + "/Unknown Artist"));
    EXPECT_TRUE(library.tracks().empty());
}

TEST_F(PlayerLibraryTest, PlaylistsAreWrittenAsM3u8BesideTheMusic)
{
    library.addTrack(source("1.mp3", "1"), {{"title", "One"}, {"artist", "A"}, {"album", "X"}, {"duration", 61}});
    library.addTrack(source("2.mp3", "2"), {{"title", "Two"}, {"artist", "B"}, {"album", "Y"}});
    ASSERT_TRUE(library.addToPlaylist("Road/Trip", {"Two", "One", "Missing"}, {"B", "A", "C"}));
    const QString file = library.playlistFile("Road/Trip");
    EXPECT_EQ(file, music + "/Road-Trip.m3u8");
    EXPECT_EQ(read(file), "#EXTM3U\n#EXTINF:-1,B - Two\n./B/Y/Two.mp3\n#EXTINF:61,A - One\n./A/X/One.mp3\n");

    // Appending rewrites the whole list; another playlist whose name gives the
    // same file name, or a file of the user's, gets a name of its own.
    ASSERT_TRUE(library.addToPlaylist("Road/Trip", {"One"}, {"A"}));
    EXPECT_EQ(library.playlistTracks("Road/Trip").size(), 3u);
    ASSERT_TRUE(library.addToPlaylist("Road-Trip", {"One"}, {"A"}));
    EXPECT_EQ(library.playlistFile("Road-Trip"), music + "/Road-Trip (2).m3u8");
    QFile mine(music + "/Mine.m3u8");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("user's own");
    mine.close();
    ASSERT_TRUE(library.addToPlaylist("Mine", {"One"}, {"A"}));
    EXPECT_EQ(read(music + "/Mine.m3u8"), "user's own");
}

// Every line of the playlist that is not a tag names a file that exists, read
// as players read it: relative to the playlist, or as a file URL.
TEST_F(PlayerLibraryTest, EveryPlaylistEntryResolvesWhateverTheNames)
{
    const QString names[] = {
        "#1 Hit",   "Line\nBreak",     "Tab\tbed", QStringLiteral("Vertical\vFeed\fNext\u0085Sep\u2028Para\u2029"),
        "\r\nCRLF", " #after a blank", ".hidden",  QString(300, QChar(u'é')),
    };
    QStringList titles;
    QStringList artists;
    int n = 0;
    for (const QString& name : names) {
        ASSERT_TRUE(library.addTrack(source("t.wav", "audio " + std::to_string(n++)),
                                     {{"title", name}, {"artist", name}, {"album", name}}))
            << library.error().toStdString();
        titles << name;
        artists << name;
    }
    // A track listed where it lies, in a folder whose name breaks lines.
    library.setCopiesIntoMusicFolder(false);
    const QString outside = source("odd\nfolder/#x.wav", "outside");
    ASSERT_TRUE(library.addTrack(outside, {{"title", "Outside"}, {"artist", "Far"}}));
    titles << "Outside";
    artists << "Far";
    ASSERT_TRUE(library.addToPlaylist("#Mixed\nList", titles, artists));

    const QString file = library.playlistFile("#Mixed\nList");
    EXPECT_EQ(QFileInfo(file).fileName(), "#Mixed List.m3u8");
    const QStringList lines = QString::fromStdString(read(file)).split(QLatin1Char('\n'));
    QStringList entries;
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QUrl url(line);
        const QString path = url.isLocalFile() ? url.toLocalFile() : QFileInfo(file).dir().filePath(line);
        EXPECT_TRUE(QFileInfo(path).isFile()) << line.toStdString();
        entries << QFileInfo(path).canonicalFilePath();
    }
    QStringList expected;
    for (const PlayerLibraryTrack& track : library.playlistTracks("#Mixed\nList"))
        expected << QFileInfo(track.location).canonicalFilePath();
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(entries.size(), std::size(names) + 1);
    EXPECT_EQ(lines.size(), 2 * entries.size() + 2); // the header, a tag per entry, the last line's end
}

// A relay killed while it copies leaves its partial file; the next copy into
// the library removes it, and never one that another relay is still writing,
// wherever that relay is in its copy.
TEST_F(PlayerLibraryTest, APartialFileOfAKilledCopyIsSweptByTheNextCopy)
{
    const std::string bigBytes(4 << 20, 'x');
    const QString big = source("big.wav", bigBytes);
    const QDir cut(music + "/Band/Cut");
    for (const auto& [call, where] : {std::pair{SYS_flock, "locks"}, std::pair{SYS_write, "writes"}}) {
        SCOPED_TRACE(where);
        const QString album = QStringLiteral("Where it %1").arg(where);
        // A second relay on the same library file, held where it first locks, or writes to, a file.
        testsupport::HeldChild writing([&] {
            // A forked child draws from the random stream it shares with this
            // process: it moves far past what this test draws, so that its
            // names and IDs are its own, as those of a relay started on its own are.
            for (int i = 0; i < 1000; ++i)
                QRandomGenerator::global()->generate64();
            PlayerLibrary writer(libraryFile());
            return writer.open() && writer.addTrack(big, {{"title", "Big One"}, {"artist", "Band"}, {"album", album}})
                       ? 0
                       : 1;
        });
        ASSERT_TRUE(writing.runUntilItCalls(call)) << "the second relay cannot be held";
        killCopyMidway(big, "Cut");
        ASSERT_EQ(cut.entryList(QDir::Files | QDir::Hidden).size(), 1);

        ASSERT_TRUE(library.addTrack(source("small.wav", "small"), {{"title", "Small"}, {"artist", "Other"}}));
        EXPECT_EQ(cut.entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(writing.finish(), 0) << "the copy still being written was removed";
        const QDir written(music + "/Band/" + album);
        EXPECT_EQ(written.entryList(QDir::Files | QDir::Hidden), QStringList{"Big One.wav"});
        EXPECT_TRUE(read(written.filePath("Big One.wav")) == bigBytes) << "not the whole track";
    }
    EXPECT_EQ(library.tracks().size(), 3u);
}

// Where the file system gives no lock, or an exclusive one only on a file
// open for writing (NFS), tracks still land, and the partial file of a killed
// relay's copy goes with the next copy at once where its lock can be taken,
// else once it has stood unchanged for a day.
TEST_F(PlayerLibraryTest, WhereLocksFailTracksLandAndAKilledCopysPartialFileGoesOnceLeft)
{
    for (const auto kind : testsupport::LockFaults::failing()) {
        const bool takenAtOnce = testsupport::LockFaults::locksFilesOpenForWriting(kind);
        const char* name = testsupport::LockFaults::name(kind);
        SCOPED_TRACE(name);
        const testsupport::LockFaults faults(kind);
        const QString album = QStringLiteral("Cut %1").arg(name);
        killCopyMidway(source("big.wav", std::string(4 << 20, 'x')), album);
        const QDir cut(music + "/Band/" + album);
        const QStringList partial = cut.entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(partial.size(), 1);

        ASSERT_TRUE(library.addTrack(source("small.wav", "small"), {{"title", name}, {"artist", "Other"}}))
            << library.error().toStdString();
        EXPECT_EQ(cut.entryList(QDir::Files | QDir::Hidden), takenAtOnce ? QStringList() : partial);
        if (!takenAtOnce) {
            // A day later.
            ASSERT_TRUE(testsupport::LockFaults::dateBack(cut.filePath(partial.first()).toStdString()));
            ASSERT_TRUE(library.addTrack(source("other.wav", "other"), {{"title", "Other"}, {"artist", "Other"}}))
                << library.error().toStdString();
            EXPECT_EQ(cut.entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }
}

// Whatever stands under a recorded partial name that is no file of ours is
// left there, and the sweep never waits for it.
TEST_F(PlayerLibraryTest, TheSweepLeavesAFifoUnderAPartialNameAndGoesOn)
{
    killCopyMidway(source("big.wav", std::string(4 << 20, 'x')), "Cut");
    const QDir cut(music + "/Band/Cut");
    const QStringList partial = cut.entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(partial.size(), 1);
    const QByteArray fifo = QFile::encodeName(cut.filePath(partial.first()));
    ASSERT_EQ(::unlink(fifo.constData()), 0);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    std::atomic<bool> returned{false};
    bool added = false;
    std::thread copying([&] {
        added = library.addTrack(source("small.wav", "small"), {{"title", "Small"}}).has_value();
        returned = true;
    });
    const bool waited = !testsupport::pollUntil([&] { return returned.load(); });
    if (waited) {
        // Lets a sweep stuck in open() go on.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    copying.join();
    EXPECT_FALSE(waited) << "the sweep waited for a writer of the FIFO";
    EXPECT_TRUE(added) << library.error().toStdString();
    struct stat left {};
    EXPECT_TRUE(::lstat(fifo.constData(), &left) == 0 && S_ISFIFO(left.st_mode)) << "the FIFO was removed";
}

TEST(PlayerLibraryPlaces, TheConfigurationNamesTheLibraryFile)
{
    testsupport::TempDir dir;
    const auto named = PlayerLibraryPlaces::fromConfiguration(QString::fromStdString(
        dir.write("a.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>LibraryFile</key>"
                             "<string>/x/lib.sqlite</string></dict></plist>")));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->libraryFile, "/x/lib.sqlite");
    const auto plain = PlayerLibraryPlaces::fromConfiguration(
        QString::fromStdString(dir.write("b.plist", "<plist version=\"1.0\"><dict/></plist>")));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->libraryFile, PlayerLibraryPlaces::defaultLibraryFile());
    EXPECT_FALSE(PlayerLibraryPlaces::fromConfiguration(QString::fromStdString(dir.file("missing.plist"))));
    EXPECT_FALSE(
        PlayerLibraryPlaces::fromConfiguration(QString::fromStdString(dir.write("c.plist", "#!/bin/sh\nrm -rf ~\n"))));
}

} // namespace
