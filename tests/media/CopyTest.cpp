/*
 * Copies small made-up tracks into temporary folders and checks the files, log rows and wizard
 * counts that come out. Most tests write their sources, queue the answers to expected questions in
 * the presenter, run the whole track list and then compare the log as "status|details" strings.
 * The tests that write on different file systems repeat for each folder kind. The last ones drive
 * the wizard and its dialog by hand, where a page change or a hand-over takes effect only once the
 * test advances the dispatcher.
 */
#include "ipoddb/iPodMediaKind.h"
#include "media/DestinationFolders.h"
#include "media/MediaPlayerCopy.h"
#include "media/QBCopyWizard.h"
#include "media/ui/CopyWizardDialog.h"

#include "support/CopyToFolderRig.h"
#include "support/FileSizeLimit.h"
#include "support/MediaFakes.h"
#include "support/Umask.h"
#include "support/WriteFolder.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::FolderKind;

constexpr auto track = testsupport::musicTrack;
constexpr auto contents = testsupport::fileContents;

// The path is encoded as Qt encodes file names, so that the system call sees the same bytes as
// QFile does.
unsigned modeOf(const QString& path)
{
    return testsupport::Umask::permissionsOf(QFile::encodeName(path).toStdString());
}

// Makes missing parent folders and replaces an existing file. The bytes are on disk on return, as
// the QFile closes when it leaves scope. A failed open is reported as a fatal failure but ends
// only this helper, not the calling test.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets a new fixture, so folders, settings, log and counters start afresh and no test
// depends on another.
class CopyTest : public ::testing::Test, protected testsupport::CopyToFolderRig {
protected:
    // The extension given here is the one the copy ends up with: "A.mp3" with the title "One" and
    // number 1 arrives as "01 One.mp3".
    QString source(const char* name, const QByteArray& bytes)
    {
        const QString path = dir("ipod") + QLatin1Char('/') + QLatin1String(name);
        write(path, bytes);
        return path;
    }

    // Hides the rig's function of the same name to check its result. The assertion returns from
    // this helper alone, so the test's later checks still run after a failure.
    void run(const std::vector<iPodTrackPtr>& tracks) { ASSERT_TRUE(CopyToFolderRig::run(tracks)); }

    // Rows come in log order, so a comparison also checks the order of the tracks. A row without
    // details ends in a bare bar, as in "Copied|".
    std::vector<QString> statuses() const
    {
        std::vector<QString> out;
        for (const auto& row : logs.iPodLogsArray())
            out.push_back(row->status + QLatin1Char('|') + row->details);
        return out;
    }
};

TEST(CopyNames, TrackFileNamesAreSafeSingleNames)
{
    const QString longTitle(300, QChar(0x00e9)); // two bytes each in UTF-8
    // The number is padded to two digits and the disc goes before it: 12 on disc 2 gives "2-12
    // Song". Without a number the disc is dropped too, and an empty title loses both. Slashes turn
    // into dashes, dots and refused characters into underscores; control characters vanish, but
    // line breaks and tabs become spaces.
    const struct {
        QString title;
        int number;
        int disc;
        QString expected;
    } cases[] = {
        {"Song", 5, 0, "05 Song"},
        {"Song", 12, 2, "2-12 Song"},
        {"Song", 0, 3, "Song"},
        {"", 4, 1, "Untitled track"},
        {"a/b.c", 0, 0, "a-b_c"},
        {"Ctl\x01\x07\x1b[31mRed", 4, 0, "04 Ctl[31mRed"},
        {"Two\nLines\tand a\u2028break", 0, 0, "Two Lines and a break"},
        {"What? \"Me\" <worry> *|\\", 0, 0, "What_ _Me_ _worry_ _--"},
        {"..", 0, 0, "__"},
        {QStringLiteral("x") + QChar(0) + QStringLiteral("y"), 0, 0, "xy"},
    };
    for (const auto& c : cases) {
        const auto t = track(c.title, {}, {}, c.number, c.disc, "/x.mp3");
        EXPECT_EQ(QBCopyToFolder::safeName(QBCopyToFolder::trackFileName(*t)), c.expected) << c.title.toStdString();
    }
    const QString cut = QBCopyToFolder::safeName(longTitle, 10);
    // The title takes 600 bytes in UTF-8. With 10 bytes set aside from 255, 245 are left; at two
    // bytes a character the longest whole cut is 244. The lower bound shows that no more is cut
    // than needed.
    EXPECT_LE(cut.toUtf8().size(), 245);
    EXPECT_GT(cut.toUtf8().size(), 240);
    EXPECT_EQ(QBCopyToFolder::safeName(QStringLiteral(".")), QStringLiteral("_"));
    EXPECT_EQ(QBCopyToFolder::safeName(QString()), QStringLiteral("Untitled track"));
    auto video = track("Clip", {}, {}, 0, 0, "/c.m4v");
    // The kind alone decides here: the file and the track are otherwise made like a song.
    video->mediaKind = iPodMediaKindMusicVideo;
    EXPECT_EQ(QBCopyToFolder::addTypeToPathForiTunesForTrack(*video), QStringLiteral("Movies"));
}

TEST_F(CopyTest, TracksLandInAnArtistAlbumTreeAndEveryTrackIsLoggedOnce)
{
    // One plain track, one without artist and album, one whose source is missing, and one with a
    // dot and a slash in the artist. The missing one is not last, so the run has to go on after an
    // error.
    const std::vector<iPodTrackPtr> tracks = {
        track("One", "Band", "First", 1, 0, source("A.mp3", "aaa")),
        track("Two", "", "", 2, 1, source("B.m4a", "bbb")),
        track("Gone", "Band", "First", 3, 0, dir("ipod") + "/missing.mp3"),
        track("Dots", "A.C/DC", "Live", 0, 0, source("C.mp3", "ccc")),
    };
    run(tracks);

    EXPECT_EQ(contents(dir("out") + "/Band/First/01 One.mp3"), "aaa");
    EXPECT_EQ(contents(dir("out") + "/Unknown Artist/Unknown Album/1-02 Two.m4a"), "bbb");
    EXPECT_EQ(contents(dir("out") + "/A_C-DC/Live/Dots.mp3"), "ccc");
    EXPECT_EQ(statuses(), (std::vector<QString>{"Copied|", "Copied|",
                                                "Error|File doesn't exist on the device. Source path: \"" +
                                                    dir("ipod") + "/missing.mp3\"",
                                                "Copied|"}));
    EXPECT_EQ(wizard.total, 4u);
    // A failed track counts as done as well, or the progress would never reach its total.
    EXPECT_EQ(wizard.done, 4u);
    // The wizard moves on once for the whole run, not once for each track, and the same holds for
    // the relay quit.
    EXPECT_EQ(wizard.nexts, 1);
    EXPECT_EQ(relayQuits, 1);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir("out") + "/Band/First").entryList(QDir::Files | QDir::Hidden).size(), 1);

    handler.setTracksToCopy(tracks);
    // A fixed time makes the name of the log file predictable: 5 March 2024, 07:08:09 gives
    // "05_03_2024 07-08-09", day first and without colons.
    const auto stats = handler.prepareLogsTableAndCopyingStats(dir("out"),
                                                               QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    EXPECT_EQ(stats.copied, 3u);
    EXPECT_EQ(stats.errors, 1u);
    // Four tracks less three copied and one error.
    EXPECT_EQ(stats.remaining, 0);
    EXPECT_EQ(stats.logFile, dir("out") + "/Quenbar Media Copy Log - 05_03_2024 07-08-09.txt");
    // The columns are title, artist, album, status and details, parted by tabs. Empty details
    // still leave their tab before the line break.
    EXPECT_TRUE(contents(stats.logFile).startsWith("One\tBand\tFirst\tCopied\t\n"));
}

// The kernel copies within one file system; from another one (a FAT disk, here
// a memory file system) the bytes go through a read loop. Either way each file
// arrives whole and in order, an empty one too.
TEST_F(CopyTest, TracksFromThisAndAnotherFileSystemArriveWhole)
{
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/quenbar-copy-XXXXXX"));
    struct stat here {
    }, there{};
    // Different device numbers prove that the two folders are on different file systems. Were they
    // the same, the far tracks would take the same path as the near ones and the test would show
    // nothing.
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(dir("")).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system";
    QByteArray big(5 * 1024 * 1024 / 2, Qt::Uninitialized);
    // The value goes up by 7 from one 4096-byte block to the next, so neighbouring blocks differ
    // and a swap of them would break the comparison. The 2.5 MiB are enough to need many such
    // blocks.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 / 4096);
    const auto onOtherDisk = [&](const char* name, const QByteArray& bytes) {
        const QString path = elsewhere.filePath(QLatin1String(name));
        write(path, bytes);
        return path;
    };
    // A large and an empty file from each of the two file systems, so both ways of copying meet
    // both sizes.
    run({track("Big", "", "", 1, 0, source("big.mp3", big)), track("Empty", "", "", 2, 0, source("e.mp3", "")),
         track("Far", "", "", 3, 0, onOtherDisk("far.mp3", big)),
         track("Far empty", "", "", 4, 0, onOtherDisk("fe.mp3", ""))});

    const QString out = dir("out") + "/Unknown Artist/Unknown Album/";
    EXPECT_EQ(statuses(), (std::vector<QString>(4, "Copied|")));
    EXPECT_TRUE(contents(out + "01 Big.mp3") == big);
    EXPECT_EQ(contents(out + "02 Empty.mp3"), "");
    EXPECT_TRUE(contents(out + "03 Far.mp3") == big);
    EXPECT_EQ(contents(out + "04 Far empty.mp3"), "");
}

// Every entry the copy makes is one that other programs and FAT, exFAT and
// NTFS disks take: visible, no control or refused characters, at most 255
// bytes; and a track that cannot be read leaves no folder behind.
TEST_F(CopyTest, HostileNamesGiveVisiblePortableEntriesAndAFailedTrackNoFolder)
{
    // Far longer than a file name may be, so the artist folder has to be cut as well as the title.
    const QString longArtist(100000, QLatin1Char('a'));
    // The two missing tracks name artists that no other track has. A folder of that name could
    // therefore only come from the failed track itself.
    run({
        track("Ctl\x01\x07\x1b[31mRed", ".config", ".local", 4, 0, source("1.mp3", "one")),
        track(".hidden-title", "Who?", "<Best>: Live", 0, 0, source("2.mp3", "two")),
        track(QString(300, QLatin1Char('t')), longArtist, "Album", 0, 0, source("3.mp3", "three")),
        track("Gone", "Nobody", "Nothing", 1, 0, dir("ipod") + "/missing.mp3"),
        track("Gone too", "Band", "Unread", 1, 0, dir("ipod") + "/missing.mp3"),
    });
    EXPECT_EQ(contents(dir("out") + "/_config/_local/04 Ctl[31mRed.mp3"), "one");
    EXPECT_EQ(contents(dir("out") + "/Who_/_Best_- Live/_hidden-title.mp3"), "two");
    EXPECT_FALSE(QFileInfo::exists(dir("out") + "/Nobody"));
    EXPECT_FALSE(QFileInfo::exists(dir("out") + "/Band"));

    int files = 0;
    // Hidden entries are asked for on purpose: without them a name with a leading dot would not be
    // listed, and the check for such names would pass unseen.
    QDirIterator entries(dir("out"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString name = entries.nextFileInfo().fileName();
        // Adds one for a file and nothing for a folder; folder names still go through the checks
        // below.
        files += entries.fileInfo().isFile();
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
        EXPECT_LE(name.toUtf8().size(), 255) << name.toStdString();
        // The slash is not in the list, as it cannot occur inside a single entry's name.
        for (const QChar c : name)
            EXPECT_TRUE(c.category() != QChar::Other_Control && !QStringLiteral("\\:*?\"<>|").contains(c))
                << name.toStdString();
    }
    EXPECT_EQ(files, 3);
    EXPECT_EQ(wizard.done, 5u);
}

TEST_F(CopyTest, ClashesAreAskedAndNoAppliedToAllSkipsOnlyTheClashes)
{
    // With both folder levels off and no track numbers, each copy lands directly in the output
    // folder as title plus extension, so "A.mp3" and "C.mp3" meet the files written below.
    defaults.setBool("copyToFolderOrganizeIntoArtist", false);
    defaults.setBool("copyToFolderOrganizeIntoAlbum", false);
    write(dir("out") + "/A.mp3", "old a");
    write(dir("out") + "/C.mp3", "old c");
    // The index counts the buttons Cancel, NO, YES from zero, so this is NO with the checkbox
    // ticked.
    presenter.answers = {{1, true}};
    run({track("A", "x", "y", 0, 0, source("1.mp3", "new a")), track("B", "x", "y", 0, 0, source("2.mp3", "new b")),
         track("C", "x", "y", 0, 0, source("3.mp3", "new c"))});

    // Two tracks clash but just one question is shown, as the first answer covers C too. It must
    // be fatal, since the next lines read the first entry.
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, QStringLiteral("Confirm File Replace"));
    EXPECT_EQ(presenter.shown[0].checkboxTitle, QStringLiteral("Apply to all"));
    EXPECT_EQ(presenter.shown[0].buttons, (QStringList{"Cancel", "NO", "YES"}));
    EXPECT_EQ(contents(dir("out") + "/A.mp3"), "old a");
    EXPECT_EQ(contents(dir("out") + "/B.mp3"), "new b");
    EXPECT_EQ(contents(dir("out") + "/C.mp3"), "old c");
    EXPECT_EQ(statuses(), (std::vector<QString>{"Duplicate|", "Copied|", "Duplicate|"}));
    EXPECT_EQ(logs.numberOfDuplicates(), 2);
    // Skipped duplicates count as done.
    EXPECT_EQ(wizard.done, 3u);
}

TEST_F(CopyTest, YesReplacesAndCancelEndsTheRunWithoutTheRelayQuit)
{
    defaults.setBool("copyToFolderOrganizeIntoArtist", false);
    defaults.setBool("copyToFolderOrganizeIntoAlbum", false);
    write(dir("out") + "/A.mp3", "old a");
    write(dir("out") + "/B.mp3", "old b");
    // YES for A, then Cancel for B, each without the checkbox, so the second clash is asked about
    // again.
    presenter.answers = {{2, false}, {0, false}};
    run({track("A", "", "", 0, 0, source("1.mp3", "new a")), track("B", "", "", 0, 0, source("2.mp3", "new b")),
         track("C", "", "", 0, 0, source("3.mp3", "new c"))});

    EXPECT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(contents(dir("out") + "/A.mp3"), "new a");
    EXPECT_EQ(contents(dir("out") + "/B.mp3"), "old b");
    // C has no clash and would have been copied; it is absent because Cancel ends the whole run
    // and not just the track asked about.
    EXPECT_FALSE(QFileInfo::exists(dir("out") + "/C.mp3"));
    EXPECT_EQ(wizard.nexts, 1);
    // The wizard still moves on after a cancel, but the relay quit stays out.
    EXPECT_EQ(relayQuits, 0);
}

// The folder a run writes into is kept open from track to track; one removed
// meanwhile (here while the user is asked about a clash) is made again.
TEST_F(CopyTest, AFolderRemovedDuringTheRunIsMadeAgain)
{
    defaults.setBool("copyToFolderOrganizeIntoArtist", false);
    defaults.setBool("copyToFolderOrganizeIntoAlbum", false);
    write(dir("out") + "/B.mp3", "old b");
    presenter.answers = {{2, false}};
    // The question comes up for B, when A has already been copied. The removal takes A's copy and
    // the old B with it, so B and C can only arrive if the folder is made again.
    presenter.onShown = [this] { QDir(dir("out")).removeRecursively(); };
    run({track("A", "", "", 0, 0, source("1.mp3", "new a")), track("B", "", "", 0, 0, source("2.mp3", "new b")),
         track("C", "", "", 0, 0, source("3.mp3", "new c"))});

    // A keeps its "Copied" row although its file went with the folder, so the contents below are
    // checked for B and C only.
    EXPECT_EQ(statuses(), (std::vector<QString>{"Copied|", "Copied|", "Copied|"}));
    EXPECT_EQ(contents(dir("out") + "/B.mp3"), "new b");
    EXPECT_EQ(contents(dir("out") + "/C.mp3"), "new c");
}

// A source that is no regular file (a pipe would block a reader for ever, a
// folder has no bytes) is a missing track, and the run goes on.
TEST_F(CopyTest, ASourceThatIsNoFileIsMissingAndTheRunGoesOn)
{
    const QString pipe = dir("ipod") + "/pipe.mp3";
    QDir().mkpath(dir("ipod") + "/folder.mp3");
    // Fatal, because without the pipe the path would just be missing and the case would prove
    // nothing. No one opens its writing end, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    run({track("Pipe", "", "", 1, 0, pipe), track("Folder", "", "", 2, 0, dir("ipod") + "/folder.mp3"),
         track("Song", "", "", 3, 0, source("s.mp3", "song"))});

    const auto missing = [](const QString& path) {
        return "Error|File doesn't exist on the device. Source path: \"" + path + "\"";
    };
    EXPECT_EQ(statuses(), (std::vector<QString>{missing(pipe), missing(dir("ipod") + "/folder.mp3"), "Copied|"}));
    EXPECT_EQ(contents(dir("out") + "/Unknown Artist/Unknown Album/03 Song.mp3"), "song");
    // Both refused sources are counted along with the song.
    EXPECT_EQ(wizard.done, 3u);
}

// The copy's writes on each kind of file system a folder may be on: this
// computer's disk, one without unnamed files, a FUSE one.
class CopyToFolderWrites : public CopyTest, public ::testing::WithParamInterface<FolderKind> {
protected:
    // A folder kind that cannot be set up here has an empty path, and a skip in SetUp keeps the
    // test body from running.
    void SetUp() override
    {
        if (folder.path().empty())
            GTEST_SKIP() << folder.skipReason();
        // Sends the run into the folder of the kind under test. The tracks lie flat in it, so that
        // entries() lists them directly.
        wizard.destination = out();
        defaults.setBool("copyToFolderOrganizeIntoArtist", false);
        defaults.setBool("copyToFolderOrganizeIntoAlbum", false);
    }

    QString out(const QString& name = {}) const
    {
        const QString path = QString::fromStdString(folder.path());
        return name.isEmpty() ? path : path + QLatin1Char('/') + name;
    }
    QStringList entries() const
    {
        QStringList names;
        for (const std::string& name : folder.entries())
            names << QString::fromStdString(name);
        return names;
    }

    // Built after the base classes, so the temporary folder already exists, and destroyed before
    // them. The parameter is set by then, since GoogleTest sets it before it makes the fixture.
    testsupport::WriteFolder folder{GetParam(), temp.path()};
};

// Each test of this fixture runs once for each folder kind, with the kind's name in the test name.
INSTANTIATE_TEST_SUITE_P(FileSystems, CopyToFolderWrites, ::testing::ValuesIn(testsupport::allFolderKinds()),
                         [](const auto& info) { return testsupport::folderKindName(info.param); });

// A new track gets its source's permissions less the umask, as cp gives
// them; a replaced one keeps the permissions of the file it replaces.
TEST_P(CopyToFolderWrites, CopiesTakeTheirPermissionsAsCpGivesThem)
{
    // Takes effect before the files are written, so the source modes are set with chmod, which the
    // umask does not touch.
    const testsupport::Umask mask(027);
    const QString a = source("a.mp3", "new a");
    ::chmod(QFile::encodeName(a).constData(), 0664);
    write(out("B.mp3"), "old b");
    ::chmod(QFile::encodeName(out("B.mp3")).constData(), 0604);
    presenter.answers = {{2, false}};
    run({track("A", "", "", 0, 0, a), track("B", "", "", 0, 0, source("b.mp3", "new b"))});

    EXPECT_EQ(statuses(), (std::vector<QString>{"Copied|", "Copied|"}));
    EXPECT_EQ(contents(out("A.mp3")), "new a");
    // 0664 without the bits of 027 is 0640: the group loses write and others lose read.
    EXPECT_EQ(modeOf(out("A.mp3")), 0640u);
    EXPECT_EQ(contents(out("B.mp3")), "new b");
    // The umask would have made 0600 of this mode, so 0604 shows that the old file's permissions
    // were carried over as they were.
    EXPECT_EQ(modeOf(out("B.mp3")), 0604u);
    EXPECT_EQ(entries(), (QStringList{"A.mp3", "B.mp3"}));
}

TEST_P(CopyToFolderWrites, AFullDiskIsAnErrorAndKeepsTheFileItWouldHaveReplaced)
{
    write(out("Big.mp3"), "precious");
    // Written before the limit below is in force, as the 64 KiB source is itself larger than the
    // limit.
    const QString big = source("big.mp3", QByteArray(64 * 1024, 'x'));
    // One answer is enough: only "Big.mp3" exists, so "New.mp3" raises no question.
    presenter.answers = {{2, false}};
    {
        // Stands in for a full disk: writing fails after 16 of the 64 KiB, with part of the file
        // already written. The scope ends with the run, so the checks work without the limit.
        testsupport::FileSizeLimit limit(16 * 1024);
        // A replaced file and a new one: neither leaves a part behind.
        run({track("Big", "", "", 0, 0, big), track("New", "", "", 0, 0, big)});
    }
    // The user had agreed to the replacement, yet the old file must stay until the new one is
    // complete.
    EXPECT_EQ(contents(out("Big.mp3")), "precious");
    const auto failed = [&](const char* name) {
        return "Error|Quenbar cannot copy this file from the device. Source path: \"" + big + "\" - Dest path: \"" +
               out(QLatin1String(name)) + "\"";
    };
    EXPECT_EQ(statuses(), (std::vector<QString>{failed("Big.mp3"), failed("New.mp3")}));
    // Compared as a whole list, so that a part of "New.mp3" under its own name fails the test as
    // well.
    EXPECT_EQ(entries(), QStringList{"Big.mp3"});
    EXPECT_EQ(wizard.done, 2u);
}

// A name found free that another program's copy takes before this one ends
// keeps that copy; only a replacement the user chose replaces it.
TEST_P(CopyToFolderWrites, ANameTakenSinceItWasFoundFreeKeepsItsFile)
{
    DestinationFolders opened;
    ASSERT_TRUE(opened.open(out()));
    // The name must be looked up before the other copy is written; this order makes what was found
    // out of date by the time of the copy.
    ASSERT_FALSE(opened.contains(out(), "Song.mp3"));
    write(out("Song.mp3"), "another instance's copy");
    const QString mine = source("s.mp3", "mine");
    // The last argument says whether the user chose to replace. With false the copy has to fail on
    // the taken name, even though the earlier lookup found it free.
    EXPECT_EQ(opened.copyFile(mine, out(), "Song.mp3", false), DestinationFolders::Result::Failed);
    EXPECT_EQ(contents(out("Song.mp3")), "another instance's copy");
    EXPECT_EQ(opened.copyFile(mine, out(), "Song.mp3", true), DestinationFolders::Result::Copied);
    EXPECT_EQ(contents(out("Song.mp3")), "mine");
    // The failed attempt and the replacement both leave nothing but the song.
    EXPECT_EQ(entries(), QStringList{"Song.mp3"});
}

TEST_F(CopyTest, TheMediaPlayerFolderGetsAKindTreeAndNeverLosesAFile)
{
    const QString media = dir("media");
    const auto song = track("Song", "Band", "Album", 1, 0, source("s.mp3", "song"));
    // No known duplicate is passed, so the track is copied and not skipped.
    copy.copyTrackForiTunes(song, media, std::nullopt);
    EXPECT_EQ(copy.saveStatus(), QBCopyToFolder::ItemCopied);
    EXPECT_EQ(copy.lastCopiedPath(), media + "/Music/Band/Album/01 Song.mp3");

    // The same name again is written beside the first, which stays.
    write(media + "/Music/Band/Album/01 Song.mp3", "earlier");
    copy.copyTrackForiTunes(song, media, std::nullopt);
    // The number goes before the extension, so the file keeps its type.
    EXPECT_EQ(copy.lastCopiedPath(), media + "/Music/Band/Album/01 Song 1.mp3");
    // The first copy was rewritten with other bytes, because both copies come from the same source
    // and could not be told apart otherwise.
    EXPECT_EQ(contents(media + "/Music/Band/Album/01 Song.mp3"), "earlier");

    // With a duplicate given, the track is skipped and logged, although another free name could
    // have been found for it.
    copy.copyTrackForiTunes(song, media, QBCopyToFolder::Duplicate{"Song", media + "/Music/Band/Album/01 Song.mp3"});
    EXPECT_TRUE(copy.hasBeenSkippedForiTunes());
    EXPECT_EQ(logs.iPodLogsArray().back()->details,
              QStringLiteral("This media already exists in iTunes and has been skipped"));
}

// Copies nothing: it takes the total to the wizard and marks a copy as under way, which lasts
// until setCopyInProgress(false).
class FakePlayerCopy : public MediaPlayerCopy {
public:
    QString iTunesLibraryPath() override { return QStringLiteral("/player/media"); }
    void addToCopyingQueue(const std::vector<iPodTrackPtr>& tracks, CopyWizardSteps& wizard) override
    {
        queued = tracks.size();
        wizard.setTotalTracksToCopy(tracks.size());
        inProgress = true;
    }
    bool copyInProgress() const override { return inProgress; }
    void setCopyInProgress(bool value) override { inProgress = value; }
    std::size_t queued = 0;
    bool inProgress = false;
};

TEST_F(CopyTest, TheWizardWalksItsPagesByTargetAndCountsTheCopy)
{
    QBCopyWizard steps{{dispatcher, defaults, workspace, window, logs, handler, copy, dir("music")}};
    // Without a media player copy the folder is the only target.
    EXPECT_TRUE(steps.targetIsFolder());
    FakePlayerCopy player;
    steps.setMediaPlayerCopy(&player);
    // Setting a player copy moves the target away from the folder, with no call to
    // setTargetIsFolder().
    EXPECT_FALSE(steps.targetIsFolder());

    steps.showCopyModalView();
    EXPECT_TRUE(steps.isCopyModalViewShown());
    EXPECT_EQ(steps.scopeRows(), 1);
    steps.next();
    EXPECT_EQ(steps.currentView(), QBCopyWizard::OptionsPlayerPage);
    // The current page changes at once, but no page is shown during the change; the new one
    // appears when the dispatcher has advanced. Checks on the shown page therefore need an advance
    // first.
    EXPECT_EQ(steps.shownPage(), -1);
    dispatcher.advance(500);
    EXPECT_EQ(steps.shownPage(), QBCopyWizard::OptionsPlayerPage);
    EXPECT_EQ(steps.destinationPathForiTunesCopy(), QStringLiteral("/player/media"));
    steps.back();
    dispatcher.advance(500);
    EXPECT_EQ(steps.shownPage(), QBCopyWizard::StartPage);

    // The first copy to a folder proposes the music folder and remembers it.
    steps.setTargetIsFolder(true);
    steps.next();
    EXPECT_EQ(steps.currentView(), QBCopyWizard::OptionsFolderPage);
    EXPECT_EQ(steps.copyDestination(), dir("music"));
    EXPECT_EQ(defaults.stringForKey("lastPositionForMusicCopyToFolder"), dir("music"));
    // A new location replaces the remembered one straight away, before any copy starts.
    steps.changLocation(dir("out"));
    EXPECT_EQ(defaults.stringForKey("lastPositionForMusicCopyToFolder"), dir("out"));

    steps.setTotalTracksToCopy(3);
    steps.incrementTracksCopied();
    steps.incrementTracksCopied();
    EXPECT_EQ(steps.mediaCopied(), 2u);
    EXPECT_EQ(steps.totalMediaToCopy() - steps.mediaCopied(), 1u);

    // Stop leaves the copying page for the finish page; stopped before the
    // hand-over, nothing is copied and no row of an earlier run is left.
    logs.insertiPodLogWithTrack(track("Old", "", "", 0, 0, "/x.mp3"), QImage(), "Duplicate", "earlier run");
    // The dispatcher is not advanced between start and stop, so the hand-over of the tracks is
    // still to come when the stop arrives.
    steps.startCopying();
    EXPECT_EQ(steps.currentView(), QBCopyWizard::CopyingPage);
    steps.stopCopying();
    EXPECT_TRUE(window.stopCopying());
    EXPECT_EQ(steps.currentView(), QBCopyWizard::FinishPage);
    // Gives a hand-over left from the start time to run, so the checks below show that it no
    // longer begins a copy.
    dispatcher.advance(1000);
    EXPECT_FALSE(copy.isRunning());
    EXPECT_TRUE(logs.iPodLogsArray().empty());
    EXPECT_EQ(logs.numberOfDuplicates(), 0);
    steps.cancel();
    EXPECT_FALSE(steps.isCopyModalViewShown());
    // Cancel also goes back to the first page, so the wizard opens there the next time.
    EXPECT_EQ(steps.currentView(), QBCopyWizard::StartPage);
}

// The music folder the desktop names need not exist: the chooser opens in a
// folder that does, and its Save button takes the folder shown.
TEST_F(CopyTest, TheFolderChooserOpensInAFolderThatExistsAndChoosesIt)
{
    const QString home = dir("home");
    ASSERT_TRUE(QDir().mkpath(home));
    // Only the home folder is made; its "Music" folder, the one proposed, does not exist.
    QBCopyWizard steps{{dispatcher, defaults, workspace, window, logs, handler, copy, home + "/Music"}};
    CopyWizardDialog dialog(steps, defaults, logs);
    // Connects the wizard to the dialog before the pages are walked, as the chooser looked for
    // below is a child of the dialog.
    steps.setPanels(&dialog);
    steps.showCopyModalView();
    steps.setTargetIsFolder(true);
    steps.next();
    dispatcher.advance(1000);
    auto* chooser = dialog.findChild<QFileDialog*>();
    ASSERT_TRUE(chooser && chooser->isVisible());
    EXPECT_EQ(chooser->directory().absolutePath(), home);
    // The button has the standard role Open although its text reads "Save", so it is looked up by
    // role and its text checked apart.
    QPushButton* save = chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->text(), QStringLiteral("Save"));
    // A click on a disabled button does nothing, which would otherwise show up only as a wrong
    // destination below.
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    // The choice replaces the proposed folder that does not exist, and it is remembered for the
    // next copy.
    EXPECT_EQ(steps.copyDestination(), home);
    EXPECT_EQ(defaults.stringForKey("lastPositionForMusicCopyToFolder"), home);
    steps.cancel();
}

// Texts made from track data never widen the wizard: a 300-character title in
// the status line and the copy log leaves Done and Export Logs on the screen.
TEST_F(CopyTest, LongTitlesNeverWidenTheWizardPastTheScreen)
{
    QBCopyWizard steps{{dispatcher, defaults, workspace, window, logs, handler, copy, dir("music")}};
    CopyWizardDialog dialog(steps, defaults, logs);
    const QString title(300, QLatin1Char('W'));
    // The available width leaves out room the desktop keeps for itself, such as panels.
    const int screenWidth = dialog.screen()->availableGeometry().width();
    // The dialog is first sized to its contents. The minimum hint then tells whether the page
    // could be made narrow enough at all, and the width whether it really is.
    const auto fits = [&](const char* page) {
        dialog.adjustSize();
        EXPECT_LE(dialog.minimumSizeHint().width(), screenWidth) << page;
        EXPECT_LE(dialog.width(), screenWidth) << page;
    };

    steps.showCopyModalView();
    fits("start");
    steps.setTargetIsFolder(true);
    // The long title is used as a folder name, so the options page has a long text to show too.
    steps.changLocation(dir("out") + QLatin1Char('/') + title);
    steps.next();
    dispatcher.advance(500);
    fits("options");
    logs.insertiPodLogWithTrack(track(title, title, title, 1, 0, "/x.mp3"), QImage(), "Error", title);
    steps.startCopying();
    // The status line is set by hand, since no track is being processed here.
    steps.setCopyText(QStringLiteral("Processing \"%1\"").arg(title));
    fits("copying");
    steps.stopCopying();
    ASSERT_EQ(steps.currentView(), QBCopyWizard::FinishPage);
    fits("finish");
    // Lets work still queued on the dispatcher run while the wizard and the dialog exist.
    dispatcher.advance(1000);
}

} // namespace
