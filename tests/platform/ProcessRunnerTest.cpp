#include "platform/ProcessRunner.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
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

// From here on, this thread and those it starts get ENOSYS from pidfd_open,
// as on kernels before 5.3 and in sandboxes that refuse it.
bool refusePidfdOpen()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs children as the tests above do, in a process without pidfd_open;
// the status is the number of results that differ, each told on stderr.
int runWithoutPidfdOpen()
{
    if (!refusePidfdOpen() || ::syscall(SYS_pidfd_open, ::getpid(), 0) >= 0) {
        std::fprintf(stderr, "pidfd_open still works\n");
        return 100;
    }
    int wrong = 0;
    auto check = [&wrong](bool ok, const char* what, const ProcessRunner::Result& result) {
        if (ok)
            return;
        ++wrong;
        std::fprintf(stderr, "%s: outcome %d, exit %d, stderr \"%s\", start error \"%s\"\n", what,
                     static_cast<int>(result.outcome), result.exitCode, result.standardError.c_str(),
                     result.startError.c_str());
    };
    auto result = runShell("echo oops >&2; exit 3");
    check(result.outcome == ProcessRunner::Outcome::Exited && result.exitCode == 3 && result.standardError == "oops\n",
          "exit code", result);

    ProcessRunner::Options input;
    input.standardInput = std::string("secret\n");
    result = runShell("cat >&2", input);
    check(result.succeeded() && result.standardError == "secret\n", "standard input", result);

    ProcessRunner::Options hanging;
    hanging.timeout = 300ms;
    hanging.terminationGrace = 300ms;
    result = runShell("trap '' TERM; sleep 30", hanging);
    check(result.outcome == ProcessRunner::Outcome::TimedOut, "time-out", result);
    return wrong;
}

} // namespace

TEST(ProcessRunnerTest, ReportsExitCodesAndStandardError)
{
    struct Case {
        const char* script;
        int exitCode;
        const char* standardError;
    };
    for (const Case& c :
         {Case{"exit 0", 0, ""}, Case{"echo oops >&2; exit 3", 3, "oops\n"}, Case{"echo out; exit 255", 255, ""}}) {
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
    const auto result = ProcessRunner::run(
        {"/bin/sh", "-c", "printf '%s|' \"$@\" >&2", "sh", "a b", "", "tab\there", "$HOME"}, {});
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

TEST(ProcessRunnerTest, HandsOnStandardOutputAsItComesAndEndsAChildItRefuses)
{
    // More than a pipe holds, all of it in order, also what is left when the child ends.
    std::string output;
    ProcessRunner::Options options;
    options.standardOutput = [&output](std::string_view piece) {
        output.append(piece);
        return true;
    };
    auto result = runShell("seq 1 300000; printf end", options);
    EXPECT_TRUE(result.succeeded());
    std::string expected;
    for (int i = 1; i <= 300000; ++i)
        expected += std::to_string(i) + "\n";
    EXPECT_EQ(output, expected + "end");

    // A reader that wants no more ends a child that would never stop writing.
    std::size_t received = 0;
    options.standardOutput = [&received](std::string_view piece) {
        received += piece.size();
        return received < 1024 * 1024;
    };
    result = runShell("yes", options);
    EXPECT_EQ(result.outcome, ProcessRunner::Outcome::Stopped);
    EXPECT_GE(received, 1024u * 1024u);
}

TEST(ProcessRunnerTest, SetsVariablesOverThisProcessesEnvironment)
{
    ::setenv("QUENBAR_RUNNER_KEPT", "kept", 1);
    ::setenv("QUENBAR_RUNNER_SET", "ours", 1);
    ProcessRunner::Options options;
    options.environment = {"QUENBAR_RUNNER_SET=theirs=1", "QUENBAR_RUNNER_NEW="};
    const auto result = runShell("printf '%s|%s|%s' \"$QUENBAR_RUNNER_KEPT\" \"$QUENBAR_RUNNER_SET\" "
                                 "\"${QUENBAR_RUNNER_NEW-unset}\" >&2",
                                 options);
    ::unsetenv("QUENBAR_RUNNER_KEPT");
    ::unsetenv("QUENBAR_RUNNER_SET");
    EXPECT_EQ(result.standardError, "kept|theirs=1|");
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

TEST(ProcessRunnerDeathTest, WorksWhereTheKernelRefusesPidfdOpen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runWithoutPidfdOpen()), testing::ExitedWithCode(0), "");
}
