/*
 * Checks QBLogsManager's two logs: the error log, an XML file for each day that can also be posted
 * to a web service, and the table of copied tracks, saved as tab-separated text. The fixture
 * supplies a temporary folder, settings, a dispatcher and a clock the tests can move. Error tests
 * insert entries and read the day's file back through errors(); upload tests also run the event
 * loop until a loopback server has the requests. Some tests insert from several threads at once to
 * show that no entry is lost.
 */
#include "uibase/MakerWebService.h"
#include "uibase/QBLogsManager.h"

#include "support/LoopbackHttpServer.h"
#include "support/ManualDispatcher.h"
#include "support/TempDir.h"

#include "platform/UserDefaults.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QUrlQuery>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

// As a web server reads a form value: "+" is a blank, "%XX" a byte.
QByteArray formDecoded(QByteArray value)
{
    // Blanks are restored before the percent codes are decoded, so an encoded plus survives:
    // "a%2Bb+c" becomes "a%2Bb c" and then "a+b c". In the other order both would end as blanks.
    return QByteArray::fromPercentEncoding(value.replace('+', ' '));
}

// A file that cannot be opened or parsed fails the test without ending it; the caller then goes on
// with an empty document and finds no entries in it.
QDomDocument readXml(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QDomDocument document;
    EXPECT_TRUE(document.setContent(file.readAll()));
    return document;
}

// Gives each child element as "tag=text" in document order, so one list comparison covers names,
// values and order. An empty element gives "email=", for example.
QStringList childTexts(const QDomElement& element)
{
    QStringList texts;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        texts << child.tagName() + QLatin1Char('=') + child.text();
    return texts;
}

class LogsManagerTest : public ::testing::Test {
protected:
    // The clock is a lambda that reads the fixture's "now" at each call, so a test can change the
    // date after the manager is made. The manager must not outlive the fixture. An empty "os"
    // stands for an unknown system version.
    std::unique_ptr<QBLogsManager> makeManager(MakerWebService* web = nullptr, const QString& os = QStringLiteral("12"))
    {
        return std::make_unique<QBLogsManager>(defaults, dispatcher, web, logs, QStringLiteral("0.1.0"), os,
                                               [this] { return now; });
    }

    // Reads the file afresh at each call, so it shows what is on disk and not what the manager
    // holds. A document without the expected elements gives an empty list, because looking for a
    // child of a null element gives another null element.
    QList<QDomElement> errors(const QString& file)
    {
        QList<QDomElement> list;
        const QDomDocument document = readXml(file);
        for (QDomElement e = document.documentElement()
                                 .firstChildElement(QStringLiteral("errors"))
                                 .firstChildElement(QStringLiteral("error"));
             !e.isNull(); e = e.nextSiblingElement(QStringLiteral("error")))
            list << e;
        return list;
    }

    // Runs the Qt event loop until the server has `count` requests.
    static bool receive(const testsupport::LoopbackHttpServer& server, int count)
    {
        // Waits at most ten seconds, in slices of up to 20 ms. The final test is for equality, so
        // a request too many fails just as a missing one does.
        QElapsedTimer timer;
        timer.start();
        while (server.requests().size() < count && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return server.requests().size() == count;
    }

    // Declared first because the settings and log paths are made from it; members are destroyed in
    // reverse order, so it also outlives the settings.
    testsupport::TempDir temp;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ManualDispatcher dispatcher;
    QString logs = QString::fromStdString(temp.file("data/logs"));
    // Two seconds before midnight, so that a small step of the clock reaches the next day.
    QDateTime now{QDate(2026, 3, 7), QTime(23, 59, 58)};
};

TEST_F(LogsManagerTest, FirstEntryMakesTheDaysFile)
{
    auto manager = makeManager();
    manager->insertQuenbarLogWithTitle(
        QStringLiteral("Error in copyFilesFromDevice"),
        platform::Exception("NSRangeException", "index 4 beyond bounds", {{"index", "4"}}));
    // The name carries day, month and year in that order: 7 March 2026 gives "07_03_2026".
    const QString file = logs + QStringLiteral("/error_07_03_2026.log");
    EXPECT_EQ(manager->logsFile(), file);
    const QDomDocument document = readXml(file);
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("sorvide"));
    // Just the four header fields are compared; the errors element comes after them and its text
    // would hold that of its entries.
    EXPECT_EQ(childTexts(root).mid(0, 4), (QStringList{"product=Quenbar", "version=0.1.0", "email=", "sys=osx"}));
    const QList<QDomElement> list = errors(file);
    ASSERT_EQ(list.size(), 1);
    const QStringList texts = childTexts(list[0]);
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(texts[0], QStringLiteral("date=2026-03-07 23:59:58"));
    EXPECT_EQ(texts[1], QStringLiteral("title=Error in copyFilesFromDevice"));
    // Only the start is compared, up to the label of the call stack, since the stack itself
    // differs between builds and runs.
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral(
        "user_error_message=Reason :index 4 beyond bounds\n Dic:{\n    index = \"4\";\n}\n CallStacksArray:")));
    EXPECT_TRUE(texts[2].contains(QStringLiteral("\n CallStacksSymbols:")));
    EXPECT_EQ(texts[3], QStringLiteral("system_error=NSRangeException"));
    EXPECT_EQ(texts[4], QStringLiteral("system_specs=12/") + QBLogsManager::processorType());
    // The id is new for each entry, so its length is checked and not its value: 3 characters for
    // "id=" and 36 for the id.
    EXPECT_EQ(texts[5].size(), QStringLiteral("id=").size() + 36);
    // The XML declaration is checked on the raw bytes, at the very start of the file.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST_F(LogsManagerTest, LaterEntriesAppendAndMidnightStartsANewFile)
{
    // The empty system version is what leaves the symbols out of the messages checked below.
    auto manager = makeManager(nullptr, QString());
    manager->insertQuenbarLogWithTitle(QStringLiteral("Error in one"), platform::Exception("A", "first"));
    manager->insertQuenbarLogWithTitle(QStringLiteral("Error in two"), platform::Exception("B", "second"));
    const QString day = logs + QStringLiteral("/error_07_03_2026.log");
    const QList<QDomElement> list = errors(day);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].firstChildElement(QStringLiteral("title")).text(), QStringLiteral("Error in one"));
    EXPECT_EQ(list[1].firstChildElement(QStringLiteral("title")).text(), QStringLiteral("Error in two"));
    EXPECT_NE(list[0].firstChildElement(QStringLiteral("id")).text(),
              list[1].firstChildElement(QStringLiteral("id")).text());
    // Without a known system version the message has no symbols.
    EXPECT_FALSE(list[1]
                     .firstChildElement(QStringLiteral("user_error_message"))
                     .text()
                     .contains(QStringLiteral("CallStacksSymbols")));
    // The header must still stand once, in front, after a second entry was added to the existing
    // file.
    EXPECT_EQ(childTexts(readXml(day).documentElement()).mid(0, 4),
              (QStringList{"product=Quenbar", "version=0.1.0", "email=", "sys=osx"}));

    // 23:59:58 plus 3 seconds is 00:00:01 on 8 March. The same manager must pick the new file by
    // itself, so the name has to be worked out per entry and not once at construction.
    now = now.addSecs(3);
    manager->insertQuenbarLogWithTitle(QStringLiteral("Error in three"), platform::Exception("C", "third"));
    EXPECT_EQ(errors(logs + QStringLiteral("/error_08_03_2026.log")).size(), 1);
    // The entry after midnight must leave the earlier day's file as it was.
    EXPECT_EQ(errors(day).size(), 2);
}

// A value that the settings file's form cannot hold as it is (here a control
// character, which XML forbids) is left out of it with a line in the error
// log, also when it was left out before the log was there.
TEST_F(LogsManagerTest, ASettingLeftOutOfItsFileHasALine)
{
    const std::string file = temp.write("settings/Quenbar.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                                  "<plist version=\"1.0\"><dict><key>bell</key>"
                                                                  "<string>ding\a</string></dict></plist>\n");
    platform::UserDefaults settings(file);
    // Changing another key makes the settings file be written, and that is when "bell" is dropped.
    // No log manager exists yet, so the report has to be kept for later.
    ASSERT_TRUE(settings.setBool(QStringLiteral("changed"), true)) << settings.lastError().toStdString();
    {
        // The inner scope destroys the manager while the settings live on, which the last step of
        // the test needs.
        QBLogsManager manager(settings, dispatcher, nullptr, logs, QStringLiteral("0.1.0"), QStringLiteral("12"),
                              [this] { return now; });
        // Nothing was inserted by hand: making the manager is enough for the waiting report to be
        // written.
        const QList<QDomElement> list = errors(logs + QStringLiteral("/error_07_03_2026.log"));
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].firstChildElement(QStringLiteral("title")).text(), QStringLiteral("Error in settings"));
        EXPECT_TRUE(list[0]
                        .firstChildElement(QStringLiteral("user_error_message"))
                        .text()
                        .contains(QStringLiteral("The setting \"bell\" was left out of the settings file")));
    }
    // Told once; with the log gone, nothing is told to it.
    EXPECT_TRUE(settings.setBool(QStringLiteral("changed"), false));
    EXPECT_EQ(errors(logs + QStringLiteral("/error_07_03_2026.log")).size(), 1);
}

TEST_F(LogsManagerTest, DamagedLogIsSetAsideNotLost)
{
    // The folder is made here because the damaged file is put in place before there is a manager.
    QDir().mkpath(logs);
    const QString day = logs + QStringLiteral("/error_07_03_2026.log");
    // Two kinds of damage: XML cut off in the middle, and well-formed XML whose root is not
    // "sorvide". Both must be treated as unusable.
    for (const QByteArray& damage : {QByteArray("<sorvide><errors><error><date>cut sh"), QByteArray("<other/>")}) {
        QFile file(day);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage);
        file.close();
        auto manager = makeManager();
        manager->insertQuenbarLogWithTitle(QStringLiteral("Error in next"), platform::Exception("A", "next"));
        // Exactly one entry means that the log was begun anew instead of being added to the
        // damaged content.
        EXPECT_EQ(errors(day).size(), 1);
    }
    // The number in the suffix goes up, so the second damaged file does not replace the first,
    // whose bytes must be kept unchanged.
    QFile first(day + QStringLiteral(".damaged-1")), second(day + QStringLiteral(".damaged-2"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("<sorvide><errors><error><date>cut sh"));
    EXPECT_TRUE(second.exists());
}

TEST_F(LogsManagerTest, ConcurrentEntriesAreAllKeptAndSent)
{
    testsupport::LoopbackHttpServer server;
    MakerWebService web(server.baseUrl());
    defaults.setBool(QStringLiteral("allowSendingDebugInfo"), true);
    auto manager = makeManager(&web);
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    workers.reserve(8);
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&, i] {
            manager->insertQuenbarLogWithTitle(QStringLiteral("Error in worker %1").arg(i),
                                               platform::Exception("W", "w"));
            // Counted after the insert has returned, so a count of 8 means that no worker is still
            // inside the manager.
            ++finished;
        });
    // Each entry's upload waits for the main thread, which sends it.
    EXPECT_TRUE(dispatcher.runUntil([&] { return finished == 8; }));
    // Joined only after the dispatcher has run: a worker waiting for this thread to take its work
    // could not end while this thread sat in join().
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(errors(logs + QStringLiteral("/error_07_03_2026.log")).size(), 8);
    // Each upload is the whole day's log as it stood after its entry.
    ASSERT_TRUE(receive(server, 8));
    // Uploads can arrive in any order and hold different numbers of entries, so the fullest one is
    // looked for; it must hold all 8. mid(8) skips "xmlData=", and the closing bracket in
    // "<error>" keeps the enclosing "<errors>" from being counted.
    qsizetype most = 0;
    for (const auto& request : server.requests())
        most = std::max(most, formDecoded(request.body.mid(8)).count("<error>"));
    EXPECT_EQ(most, 8);
}

TEST_F(LogsManagerTest, UploadIsUrlEncodedAndOnlyWhenAllowed)
{
    testsupport::LoopbackHttpServer server;
    MakerWebService web(server.baseUrl());
    auto manager = makeManager(&web);

    // Set after the manager was made, here and again below, so the permission must be looked up
    // for each entry.
    defaults.setBool(QStringLiteral("allowSendingDebugInfo"), true);
    manager->insertQuenbarLogWithTitle(QStringLiteral("Error in a & b"), platform::Exception("A", "100% + more"));
    ASSERT_TRUE(receive(server, 1));
    const auto& request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QByteArray("/sorvide/apps-scripts/logs_reports.php"));
    ASSERT_TRUE(request.body.startsWith("xmlData="));
    // A bare "&" would end the form field there and cut the XML short, so those in the title and
    // in the XML's own escapes must be percent-encoded.
    EXPECT_FALSE(request.body.mid(8).contains('&'));
    const QByteArray xml = formDecoded(request.body.mid(8));
    QDomDocument sent;
    ASSERT_TRUE(sent.setContent(xml));
    // Once the form encoding is undone, the XML escape of the title's "&" is still in place, so
    // the two encodings were applied one over the other.
    EXPECT_TRUE(xml.contains("Error in a &amp; b"));

    // Switched off: the entry is still written, nothing is sent.
    defaults.setBool(QStringLiteral("allowSendingDebugInfo"), false);
    manager->insertQuenbarLogWithTitle(QStringLiteral("Error in private"), platform::Exception("A", "b"));
    EXPECT_EQ(errors(logs + QStringLiteral("/error_07_03_2026.log")).size(), 2);
    // Gives an unwanted upload 50 ms to show itself; the count must stay at the one request sent
    // before.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(LogsManagerTest, CopyLogRowsAndTheirText)
{
    auto manager = makeManager();
    auto track = [](QString title, QString artist, QString album) {
        auto t = std::make_shared<iPodTrackObj>();
        t->title = std::move(title);
        t->artist = std::move(artist);
        t->album = std::move(album);
        return t;
    };
    // The four rows cover an empty artist, an empty last column, and tabs and line breaks inside
    // values. Two of them have the state "Duplicate", which is what the counter counts.
    manager->insertiPodLogWithTrack(track("Song", "", "Album"), QImage(), "Duplicate", "Already in the library");
    manager->insertiPodLogWithTrack(track("Tab\there", "Artist", "Album"), QImage(), "Copied", QString());
    manager->insertiPodLogWithTrack(track("Other", "A\nB", "B"), QImage(), "Duplicate", "d");
    manager->insertiPodLogWithTrack(track("Third", QStringLiteral("A\r\nB\u2028C"), "B"), QImage(), "Error",
                                    "Source path: \"/x\ty\"");
    EXPECT_EQ(manager->numberOfDuplicates(), 2);
    EXPECT_EQ(manager->iPodLogsArray().size(), 4u);

    const QString path = QString::fromStdString(temp.file("copy log.txt"));
    ASSERT_TRUE(manager->saveLogToPath(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each row keeps its four tabs even when a value is empty, so the columns stay aligned. A tab
    // or line break inside a value becomes one blank per character: "A\r\nB" gets two blanks, and
    // the U+2028 line separator one.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("Song\t\tAlbum\tDuplicate\tAlready in the library\n"
                                                                "Tab here\tArtist\tAlbum\tCopied\t\n"
                                                                "Other\tA B\tB\tDuplicate\td\n"
                                                                "Third\tA  B C\tB\tError\tSource path: \"/x y\"\n"));

    // Rows and counter are reset through separate setters, so code that starts a fresh log has to
    // call both.
    manager->setIPodLogsArray({});
    manager->setNumberOfDuplicates(0);
    EXPECT_TRUE(manager->iPodLogsArray().empty());
    EXPECT_EQ(manager->numberOfDuplicates(), 0);
}

TEST_F(LogsManagerTest, ConcurrentCopyRowsAreAllKept)
{
    // Four workers with 250 rows each make 1000; an unguarded append or increment could lose some.
    // The dispatcher is never run here, so inserting a row must not wait for the main thread, or
    // the joins would hang. A null track is accepted as well.
    auto manager = makeManager();
    std::vector<std::thread> workers;
    workers.reserve(4);
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int n = 0; n < 250; ++n)
                manager->insertiPodLogWithTrack(nullptr, QImage(), QStringLiteral("Duplicate"), QString());
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(manager->iPodLogsArray().size(), 1000u);
    EXPECT_EQ(manager->numberOfDuplicates(), 1000);
}

TEST(SystemSpecsTest, ProductVersionFromOsRelease)
{
    testsupport::TempDir temp;
    // The quotes around the value are dropped. A file without VERSION_ID and a file that does not
    // exist both give an empty string, not an error.
    EXPECT_EQ(QBLogsManager::readProductVersion(
                  QString::fromStdString(temp.write("os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"))),
              QStringLiteral("12"));
    EXPECT_EQ(QBLogsManager::readProductVersion(QString::fromStdString(temp.write("none", "NAME=x\n"))), QString());
    EXPECT_EQ(QBLogsManager::readProductVersion(QString::fromStdString(temp.file("missing"))), QString());
}

} // namespace
