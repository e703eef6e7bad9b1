#include "SRVDToolKit/CrashReport.h"
#include "SRVDToolKit/CrashHandlers.h"
#include "SRVDToolKit/Debug.h"

#include "platform/Exception.h"
#include "platform/Workers.h"
#include "support/HangBound.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

using namespace SRVD;

namespace {

std::string folderFile(const char* name)
{
    return CrashReport::reportsFolder() + "/" + name;
}

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// Runs the event loop until `done` or a generous deadline.
template <class Done>
bool waitUntil(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < testsupport::kHangBound.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

int throwingMain(int, char**)
{
    throw platform::Exception("CustomException", "bad <input> & more", {{"key", "value"}});
}

// On a thread of its own, so that the exception escapes to the run time
// rather than to the test framework.
void runThrowingProgram()
{
    std::thread([] {
        char name[] = "program";
        char* argv[] = {name, nullptr};
        installCrashHandlers(1, argv, throwingMain);
    }).join();
}

void crashWithSignal()
{
    installSignalHandler(SIGSEGV);
    std::raise(SIGSEGV);
}

class CrashReportTest : public testing::Test {
protected:
    // Each test keeps its reports in a data folder of its own, named after
    // the test so that a death test's child process finds the same one: the
    // test runner starts the tests of this file as parallel processes.
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* previous = std::getenv("XDG_DATA_HOME");
        ASSERT_TRUE(previous);
        m_previousData = previous;
        const std::string suffix = std::string("/crash-report-tests/") +
                                   testing::UnitTest::GetInstance()->current_test_info()->name();
        // A death test's child inherits the folder its parent chose.
        const bool inherited = m_previousData.ends_with(suffix);
        const std::string own = inherited ? m_previousData : m_previousData + suffix;
        std::filesystem::create_directories(own);
        ::setenv("XDG_DATA_HOME", own.c_str(), 1);
        ::unlink(folderFile("exception.plist").c_str());
        ::unlink(folderFile("CrashReports.plist").c_str());
    }

    void TearDown() override { ::setenv("XDG_DATA_HOME", m_previousData.c_str(), 1); }

private:
    std::string m_previousData;
};

} // namespace

TEST_F(CrashReportTest, NoReportWithoutACrash)
{
    EXPECT_FALSE(CrashReport::currentCrashReport());
    struct stat status {};
    ASSERT_EQ(::stat(CrashReport::reportsFolder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(CrashReportTest, SignalLeavesAReportAndStillKillsTheProcess)
{
    EXPECT_EXIT(crashWithSignal(), testing::KilledBySignal(SIGSEGV), "");
    const std::optional<CrashReport> report = CrashReport::currentCrashReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->type(), 0);
    EXPECT_EQ(report->signal(), static_cast<std::uint64_t>(SIGSEGV));
    EXPECT_EQ(report->reason(), "SIGSEGV");
    // Installed before any main named the version, the report still has one.
    EXPECT_TRUE(QRegularExpression("^\\d+(\\.\\d+)* \\([0-9A-F]+\\)$").match(report->appVersion()).hasMatch())
        << report->appVersion().toStdString();
    EXPECT_TRUE(report->backtrace().startsWith("    - ")) << report->backtrace().toStdString();
    // The moment of the crash, read from the ctime text: within the last minutes.
    const QDateTime date = QDateTime::fromString(report->date(), "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(date.isValid()) << report->date().toStdString();
    EXPECT_LT(std::abs(date.secsTo(QDateTime::currentDateTime())), 600);
    EXPECT_FALSE(exists(folderFile("exception.plist"))); // read once
    EXPECT_EQ(report->dictionary().value("title"), "Signal");
    EXPECT_TRUE(
        report->dictionary()
            .value("system_error")
            .toString()
            .startsWith(
                QString("Signal:               %1\nReason:               SIGSEGV\n\nBactrace:\n").arg(SIGSEGV)));
}

TEST_F(CrashReportTest, IgnoredSignalStaysIgnored)
{
    struct sigaction previous {
    }, ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    EXPECT_EQ(installSignalHandler(SIGPIPE), 0);
    struct sigaction now {};
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(CrashReportTest, UncaughtExceptionLeavesAReadableReport)
{
    EXPECT_EXIT(runThrowingProgram(), testing::ExitedWithCode(1), "");
    const std::optional<CrashReport> report = CrashReport::currentCrashReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->type(), 1);
    EXPECT_EQ(report->exception(), "CustomException");
    EXPECT_EQ(report->reason(), "bad <input> & more");
    EXPECT_TRUE(report->userInfo().contains("value"));
    EXPECT_FALSE(report->callStackReturnAddresses().isEmpty());
    const QDateTime date = QDateTime::fromString(report->date(), "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(date.isValid()) << report->date().toStdString();
    EXPECT_LT(std::abs(date.secsTo(QDateTime::currentDateTime())), 600);
    EXPECT_EQ(report->dictionary().value("user_error_message"), "Exception");
}

TEST_F(CrashReportTest, UnreadableReportStillGivesOne)
{
    QFile file(QString::fromStdString(folderFile("exception.plist")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    const std::optional<CrashReport> report = CrashReport::currentCrashReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->type(), 0);
    EXPECT_EQ(report->signal(), 0u);
    EXPECT_TRUE(report->reason().isEmpty());
    EXPECT_FALSE(report->date().isEmpty());
    EXPECT_FALSE(exists(folderFile("exception.plist")));
    EXPECT_NE(report->uuid(), CrashReport().uuid());
}

TEST_F(CrashReportTest, QueueIsUploadedAndKeptUntilAccepted)
{
    testsupport::LoopbackHttpServer server;
    CrashReport::setServiceBaseUrl(server.baseUrl());
    server.status = 500;
    CrashReport first, second;
    first.send();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    second.send();
    // The uploads end once this thread has answered them: sending from here
    // before they have let go of the queue would wait for ever.
    ASSERT_TRUE(
        waitUntil([&] { return server.requests().size() == 2 && platform::Workers::sharedInstance().running() == 0; }));
    // Refused twice: both reports wait in the queue, oldest first.
    EXPECT_TRUE(exists(folderFile("CrashReports.plist")));

    server.status = 200;
    // Waits for the answer in an event loop of its own, which also runs the server.
    CrashReport::sendAllReports();
    EXPECT_FALSE(exists(folderFile("CrashReports.plist")));
    const testsupport::LoopbackHttpServer::Request& last = server.requests().last();
    EXPECT_EQ(last.method, "POST");
    EXPECT_EQ(last.path, "/sorvide/apps-scripts/logs_reports.php");
    EXPECT_EQ(last.contentType, "application/x-www-form-urlencoded");
    ASSERT_TRUE(last.body.startsWith("xmlData="));
    const QString xml = QUrl::fromPercentEncoding(last.body.mid(8).replace('+', ' '));
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sorvide>\n")) << xml.toStdString();
    const qsizetype firstAt = xml.indexOf(first.uuid()), secondAt = xml.indexOf(second.uuid());
    EXPECT_GE(firstAt, 0);
    EXPECT_GT(secondAt, firstAt);
    EXPECT_TRUE(xml.contains("<title><![CDATA[Signal]]></title>"));
}

TEST_F(CrashReportTest, WithoutAServiceThatMayBeSentToTheQueueWaits)
{
    for (const char* address : {"", "http://reports.quenbar.invalid"}) {
        SCOPED_TRACE(address);
        CrashReport::setServiceBaseUrl(QUrl(QString::fromLatin1(address)));
        CrashReport().send();
        CrashReport::sendAllReports();
        EXPECT_TRUE(exists(folderFile("CrashReports.plist")));
    }
}

TEST(Debug, BacktraceProbeAndMemory)
{
    Debug& debug = Debug::sharedInstance();
    EXPECT_EQ(&debug, &Debug::sharedInstance());
    EXPECT_FALSE(debug.backtrace().isEmpty());

    struct Polymorphic {
        virtual ~Polymorphic() = default;
    };
    const auto object = std::make_unique<Polymorphic>();
    const auto qobject = std::make_unique<QObject>();
    const std::uint64_t zeros[4] = {};
    EXPECT_TRUE(debug.isValidInstance(nullptr));
    EXPECT_TRUE(debug.isValidInstance(object.get()));
    EXPECT_TRUE(debug.isValidInstance(qobject.get()));
    EXPECT_FALSE(debug.isValidInstance(zeros)); // faults inside the probe, not the process
    EXPECT_FALSE(debug.isValidInstance(reinterpret_cast<void*>(0x10)));

    EXPECT_TRUE(debug.residentMemoryUsage().contains(QRegularExpression("^[0-9.]+ (bytes|KB|MB|GB)$")));
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0 bytes"},          {1000, "1000 bytes"}, {1001, "1.00 KB"},
        {1000000, "1000.00 KB"}, {1000001, "1.00 MB"}, {2500000000, "2.50 GB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(Debug::memoryUsageText(bytes), text);
}
