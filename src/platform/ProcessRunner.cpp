/*
 * Starts a program with posix_spawnp and serves its output, input, time limit and stop request
 * from one poll loop on the calling thread. The loop leaves when the child has ended or has been
 * told to end; only then is the child reaped, the rest of its pipes read and the outcome chosen.
 * ExitWatch turns the child's end into a descriptor, so that poll can wait for it along with the
 * streams. Descriptors are held in Fd objects, which close them on each early return, and a closed
 * one drops out of the poll set.
 */
#include "ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
// The longest a stop request can go unnoticed while the loop sits in poll, since the callback has
// no descriptor to wake it.
constexpr std::chrono::milliseconds kStopPollInterval{200};

// Sole owner of a descriptor; -1 stands for none. Copying is barred because two owners would close
// the same number twice, the second time perhaps after it had been given to another file.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes the held descriptor first, so it must not be passed the one it already holds.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Ties the two spawn objects to a scope, so that each return from run after their setup destroys
// them. They have to live until posix_spawnp has returned.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Keeps the end of the text, where the last error stands. With a limit of 10, 8 bytes held and 5
// added, the first 3 are dropped.
void appendBounded(std::string& text, const char* data, std::size_t size)
{
    text.append(data, size);
    if (text.size() > ProcessRunner::kMaxStandardError)
        text.erase(0, text.size() - ProcessRunner::kMaxStandardError);
}

enum class Flow {
    More,    // all there was for now
    Ended,   // end of file, or an error
    Refused, // the reader wants no more
};

// Hands what is there now to `reader`, in the pieces read.
template <class Reader>
Flow passAvailable(int fd, Reader&& reader)
{
    char buffer[64 * 1024];
    // The descriptor must be non-blocking: the loop reads until nothing is left, and on a blocking
    // one that last read would hold up the caller.
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            // The piece points into the buffer, which the next read overwrites, so a reader that
            // needs it later has to copy it.
            if (!reader(std::string_view(buffer, static_cast<std::size_t>(count))))
                return Flow::Refused;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Flow::More : Flow::Ended;
    }
}

// Never refuses: text beyond the limit is still read, as a child whose pipe stays full would block
// in its write.
Flow readAvailable(int fd, std::string& into)
{
    return passAvailable(fd, [&into](std::string_view piece) {
        appendBounded(into, piece.data(), piece.size());
        return true;
    });
}

// This process's environment with `overrides` (NAME=value) set over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides)
{
    // "PATH=/bin" gives "PATH"; an entry without '=' is its own name, as substr then runs to the
    // end.
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view name = nameOf(*entry);
        // An inherited entry is left out when an override has its name, since a program that finds
        // two may take the first.
        if (std::none_of(overrides.begin(), overrides.end(),
                         [&](const std::string& set) { return nameOf(set) == name; }))
            result.emplace_back(*entry);
    }
    result.insert(result.end(), overrides.begin(), overrides.end());
    return result;
}

// The pointers borrow from the texts, which must outlive them unchanged. The closing null is how
// argv and envp mark their end, so even an empty list yields one element.
std::vector<char*> pointersTo(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// A descriptor that becomes readable once the child has ended, without
// reaping it, so that its pid stays ours until waitpid. A pidfd where the
// kernel has pidfd_open (5.3 and later, outside sandboxes that refuse it); else
// a pipe that a thread of ours writes to when waitid sees the child end.
class ExitWatch {
public:
    ExitWatch() = default;
    ExitWatch(const ExitWatch&) = delete;
    ExitWatch& operator=(const ExitWatch&) = delete;
    ~ExitWatch()
    {
        // Blocks until the child has ended, so run must have seen or forced that end. The join
        // comes before m_readable is closed, so the thread's write still finds a reader and raises
        // no SIGPIPE.
        if (m_waiter.joinable())
            m_waiter.join();
    }

    // False with errno set when neither way works.
    bool start(pid_t pid)
    {
        // Through syscall(): glibc 2.36 declares pidfd_open without C linkage.
        m_readable.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (m_readable.valid())
            return true;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        m_readable.reset(ends[0]);
        // Shared by this function and the thread, so the write end is closed when the last of them
        // lets go, also when the thread cannot be created.
        auto written = std::make_shared<Fd>(ends[1]);
        try {
            m_waiter = std::thread([pid, written] {
                siginfo_t info{};
                // WNOWAIT leaves the child waitable, so that run can still collect its status with
                // waitpid.
                while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
                }
                const char ended = 1;
                // The byte is needed: closing the pipe alone would report POLLHUP, while run's
                // loop looks for POLLIN.
                while (::write(written->get(), &ended, 1) < 0 && errno == EINTR) {
                }
            });
        } catch (const std::system_error& error) {
            // Closed before errno is set, because close may change errno.
            m_readable.reset();
            errno = error.code().value();
            return false;
        }
        return true;
    }

    // Nothing reads from it, so once readable it stays so, and later waits see the end again at
    // once.
    int fd() const { return m_readable.get(); }

private:
    Fd m_readable;
    std::thread m_waiter;
};

// True once the child has ended; a negative limit waits as long as it takes.
bool waitForExit(int exitFd, std::chrono::milliseconds limit)
{
    pollfd entry{exitFd, POLLIN, 0};
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int wait = -1;
        if (limit.count() >= 0) {
            // Worked out anew each turn, so that signals interrupting poll don't stretch the
            // limit. It is held at 0 or more because a negative wait would mean forever.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        const int result = ::poll(&entry, 1, wait);
        if (result > 0)
            return true;
        if (result == 0)
            return false;
        // Other errors count as not ended, which makes endChild go on to SIGKILL.
        if (errno != EINTR)
            return false;
    }
}

// SIGTERM, then SIGKILL when the child is still there after the grace time;
// to its whole group when it has one. The child is not reaped yet, so its pid
// and group id cannot have been reused.
void endChild(pid_t target, int exitFd, std::chrono::milliseconds grace)
{
    ::kill(target, SIGTERM);
    if (!waitForExit(exitFd, grace))
        ::kill(target, SIGKILL);
}

} // namespace

// Blocks until the child has ended, and calls the output reader and the stop callback on the
// calling thread. When startError is set, no child is left running.
ProcessRunner::Result ProcessRunner::run(const std::vector<std::string>& arguments, const Options& options)
{
    Result result;
    if (arguments.empty() || arguments.front().empty()) {
        result.startError = "no program to run";
        return result;
    }

    int pipeEnds[2];
    // O_CLOEXEC keeps the ends out of programs that other threads start meanwhile; a write end
    // held there would delay the end of file here.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        result.startError = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    Fd errorRead(pipeEnds[0]);
    Fd errorWrite(pipeEnds[1]);

    // Both stay invalid without an output reader; the child then inherits this process's standard
    // output.
    Fd outputRead;
    Fd outputWrite;
    if (options.standardOutput) {
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            result.startError = std::string("pipe: ") + std::strerror(errno);
            return result;
        }
        outputRead.reset(pipeEnds[0]);
        outputWrite.reset(pipeEnds[1]);
        // Fewer turns between the child and us for a lot of output; the default where refused.
        ::fcntl(outputRead.get(), F_SETPIPE_SZ, 1024 * 1024);
    }

    // A socket rather than a pipe for the input: send() with MSG_NOSIGNAL
    // never raises SIGPIPE when the child stops reading.
    Fd inputOurs;
    Fd inputChild;
    if (options.standardInput) {
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
            result.startError = std::string("socketpair: ") + std::strerror(errno);
            return result;
        }
        inputOurs.reset(sockets[0]);
        inputChild.reset(sockets[1]);
        ::shutdown(inputOurs.get(), SHUT_RD);
    }

    SpawnSetup setup;
    if (inputChild.valid())
        posix_spawn_file_actions_adddup2(&setup.actions, inputChild.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputWrite.valid())
        posix_spawn_file_actions_adddup2(&setup.actions, outputWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, errorWrite.get(), STDERR_FILENO);
    // File actions run in the order added, so this comes last: earlier it would close the
    // descriptors that the dup2 actions copy from.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

    // A child inherits blocked and ignored signals. Clearing both lets the SIGTERM in endChild
    // reach a program that has not chosen otherwise itself.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_setflags(&setup.attributes, (options.ownProcessGroup ? POSIX_SPAWN_SETPGROUP : 0) |
                                                    POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group whose id is the child's pid, which is what lets -pid address it
    // below. Without POSIX_SPAWN_SETPGROUP the value has no effect.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &allSignals);

    std::vector<char*> argv = pointersTo(arguments);
    const std::vector<std::string> environment = options.environment.empty() ? std::vector<std::string>()
                                                                             : environmentWith(options.environment);
    std::vector<char*> envp = pointersTo(environment);

    pid_t pid = -1;
    // Returns the error number itself, so spawnError is what gets reported, not errno.
    const int spawnError = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(),
                                          options.environment.empty() ? environ : envp.data());
    // The child has its own copies now. A write end left open here would keep the pipes from ever
    // reaching end of file.
    errorWrite.reset();
    outputWrite.reset();
    inputChild.reset();
    if (spawnError != 0) {
        result.startError = arguments.front() + ": " + std::strerror(spawnError);
        return result;
    }

    ExitWatch exitWatch;
    if (!exitWatch.start(pid)) {
        result.startError = std::string("cannot watch the child: ") + std::strerror(errno);
        ::kill(pid, SIGKILL);
        // Reaped here too, or the killed child would remain as a zombie.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return result;
    }
    // Set on our ends only: the two ends of a pipe have separate flags, so the child's writes
    // still block as programs expect.
    for (const Fd* read : {&errorRead, &outputRead})
        if (read->valid())
            ::fcntl(read->get(), F_SETFL, ::fcntl(read->get(), F_GETFL) | O_NONBLOCK);

    const pid_t target = options.ownProcessGroup ? -pid : pid;
    std::size_t inputSent = 0;
    const std::string* input = options.standardInput ? &*options.standardInput : nullptr;
    // With nothing to send, closing at once gives the child its end of file.
    if (input && input->empty())
        inputOurs.reset();

    const auto deadline = Clock::now() + options.timeout;
    Outcome endedBy = Outcome::Exited;
    for (;;) {
        // -1 waits for an event alone. With 5000 ms left and a stop callback the wait is 200, with
        // 120 ms left it is 120.
        std::chrono::milliseconds wait{-1};
        if (options.timeout.count() > 0)
            wait = std::max(std::chrono::milliseconds(0),
                            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (options.stopRequested && (wait.count() < 0 || wait > kStopPollInterval))
            wait = kStopPollInterval;

        // poll skips negative descriptors and reports no events for them, so streams that are
        // closed or were never opened need no special case.
        pollfd entries[4] = {{exitWatch.fd(), POLLIN, 0},
                             {errorRead.get(), POLLIN, 0},
                             {inputOurs.get(), POLLOUT, 0},
                             {outputRead.get(), POLLIN, 0}};
        const int ready = ::poll(entries, 4, static_cast<int>(wait.count()));
        // After EINTR the turn goes on: the stream checks are passed over, but the deadline and
        // the stop request are still looked at.
        if (ready < 0 && errno != EINTR) {
            endChild(target, exitWatch.fd(), options.terminationGrace);
            endedBy = Outcome::Stopped;
            break;
        }
        // A hangup may come with data still in the pipe, so it is read first. At its end the
        // descriptor is closed, or poll would return at once on each turn.
        if (ready > 0 && (entries[1].revents & (POLLIN | POLLHUP | POLLERR)) &&
            readAvailable(errorRead.get(), result.standardError) != Flow::More)
            errorRead.reset();
        if (ready > 0 && (entries[3].revents & (POLLIN | POLLHUP | POLLERR))) {
            const Flow flow = passAvailable(outputRead.get(), options.standardOutput);
            if (flow != Flow::More)
                outputRead.reset();
            if (flow == Flow::Refused) {
                endChild(target, exitWatch.fd(), options.terminationGrace);
                endedBy = Outcome::Stopped;
                break;
            }
        }
        if (ready > 0 && entries[2].revents) {
            // Without POLLOUT the event is an error or a hangup, and no more input can be
            // delivered.
            bool finished = !(entries[2].revents & POLLOUT);
            if (!finished) {
                // MSG_DONTWAIT matters because the socket itself blocks: a child busy writing
                // output may not be reading, and waiting for it here would leave both sides stuck.
                const ssize_t sent = ::send(inputOurs.get(), input->data() + inputSent, input->size() - inputSent,
                                            MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0)
                    inputSent += static_cast<std::size_t>(sent);
                finished = inputSent == input->size() || (sent < 0 && errno != EAGAIN && errno != EINTR);
            }
            if (finished)
                inputOurs.reset();
        }
        // Looked at before the deadline, so a child seen to end in the same turn in which time
        // runs out counts as ended by itself.
        if (ready > 0 && (entries[0].revents & POLLIN))
            break;
        if (options.timeout.count() > 0 && Clock::now() >= deadline) {
            endChild(target, exitWatch.fd(), options.terminationGrace);
            endedBy = Outcome::TimedOut;
            break;
        }
        if (options.stopRequested && options.stopRequested()) {
            endChild(target, exitWatch.fd(), options.terminationGrace);
            endedBy = Outcome::Stopped;
            break;
        }
    }

    // Reaped only once the watch has seen the end, so that a waiting thread
    // never goes on to wait for a reused pid.
    waitForExit(exitWatch.fd(), std::chrono::milliseconds(-1));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Whatever the child wrote before it ended; a grandchild that still holds
    // the pipe open is not waited for.
    if (errorRead.valid())
        readAvailable(errorRead.get(), result.standardError);
    // The reader may refuse this last part as well, but that doesn't replace an earlier TimedOut.
    // After a refusal in the loop the descriptor is closed, so the reader is not called again.
    if (outputRead.valid() && passAvailable(outputRead.get(), options.standardOutput) == Flow::Refused &&
        endedBy == Outcome::Exited)
        endedBy = Outcome::Stopped;

    // The reason for ending the child goes before its wait status: one that SIGTERM killed at the
    // deadline is reported as TimedOut, not as Signalled.
    if (endedBy != Outcome::Exited) {
        result.outcome = endedBy;
    } else if (WIFEXITED(status)) {
        result.outcome = Outcome::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.outcome = Outcome::Signalled;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}

} // namespace platform
