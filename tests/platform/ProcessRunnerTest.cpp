#include "platform/ProcessRunner.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

using platform::ProcessRunner;
using namespace std::chrono_literals;

namespace {

ProcessRunner::Result runShell(const std::string& script, const ProcessRunner::Options& options = {})
{
    return ProcessRunner::run({"/bin/sh", "-c", script}, options);
}

// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool processRuns(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state))
        return false;
    return state != "Z" && state != "X";
}

} // namespace

TEST(ProcessRunnerTest, ReportsExitCodesAndStandardError)
{
    struct Case {
        const char* script;
        int exitCode;
        const char* standardError;
    };
    for (const Case& c : {Case{"exit 0", 0, ""}, Case{"echo oops >&2; exit 3", 3, "oops\n"},
                          Case{"echo out; exit 255", 255, ""}}) {
        SCOPED_TRACE(c.script);
        const auto result = runShell(c.script);
        EXPECT_EQ(result.outcome, ProcessRunner::Outcome::Exited);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.standardError, c.standardError);
        EXPECT_EQ(result.succeeded(), c.exitCode == 0);
    }
}

TEST(ProcessRunnerTest, PassesArgumentsWithoutSplittingThem)
{
    const auto result =
        ProcessRunner::run({"/bin/sh", "-c", "printf '%s|' \"$@\" >&2", "sh", "a b", "", "tab\there", "$HOME"}, {});
    EXPECT_EQ(result.standardError, "a b||tab\there|$HOME|");
}

TEST(ProcessRunnerTest, FeedsStandardInputAndClosesIt)
{
    ProcessRunner::Options options;
    options.standardInput = std::string("secret with blanks\n");
    EXPECT_EQ(runShell("cat >&2", options).standardError, "secret with blanks\n");

    // A child that reads nothing must not bring us down with SIGPIPE.
    options.standardInput = std::string(4 * 1024 * 1024, 'x');
    const auto result = runShell("exit 0", options);
    EXPECT_TRUE(result.succeeded());

    // Without input the child reads an empty /dev/null instead of our terminal.
    EXPECT_EQ(runShell("wc -c >&2").standardError, "0\n");
}

TEST(ProcessRunnerTest, ReportsAChildKilledByASignal)
{
    const auto result = runShell("kill -SEGV $$");
    EXPECT_EQ(result.outcome, ProcessRunner::Outcome::Signalled);
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRunnerTest, ProgramThatCannotStart)
{
    const auto result = ProcessRunner::run({"/nonexistent/tool", "--backup"}, {});
    EXPECT_EQ(result.outcome, ProcessRunner::Outcome::NotStarted);
    EXPECT_NE(result.startError.find("No such file"), std::string::npos) << result.startError;
    EXPECT_EQ(ProcessRunner::run({}, {}).outcome, ProcessRunner::Outcome::NotStarted);
}

TEST(ProcessRunnerTest, TimeOutEndsAHangingChildAndWhatItStarted)
{
    ProcessRunner::Options options;
    options.timeout = 300ms;
    options.terminationGrace = 300ms;
    const auto started = std::chrono::steady_clock::now();
    // SIGTERM is ignored by the shell and its sleep, so only SIGKILL ends them.
    const auto result = runShell("trap '' TERM; sleep 120 & echo $! >&2; wait", options);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(result.outcome, ProcessRunner::Outcome::TimedOut);
    // Ended well before the sleep would end by itself.
    EXPECT_LT(elapsed, testsupport::kHangBound);
    ASSERT_FALSE(result.standardError.empty());
    const int sleeper = std::stoi(result.standardError);
    EXPECT_TRUE(testsupport::pollUntil([&] { return !processRuns(sleeper); }, 20ms));
}

TEST(ProcessRunnerTest, TimeOutWithoutAProcessGroupOfItsOwn)
{
    ProcessRunner::Options options;
    options.timeout = 200ms;
    options.ownProcessGroup = false;
    const auto result = ProcessRunner::run({"sleep", "30"}, options);
    EXPECT_EQ(result.outcome, ProcessRunner::Outcome::TimedOut);
}

TEST(ProcessRunnerTest, StopRequestEndsTheChild)
{
    std::atomic<bool> stop{false};
    ProcessRunner::Options options;
    options.stopRequested = [&stop] { return stop.load(); };
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(100ms);
        stop = true;
    });
    const auto started = std::chrono::steady_clock::now();
    const auto result = runShell("sleep 120", options);
    stopper.join();
    EXPECT_EQ(result.outcome, ProcessRunner::Outcome::Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, testsupport::kHangBound);
}
