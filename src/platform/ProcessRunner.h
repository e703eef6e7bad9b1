#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Runs one program as a child process and waits for it on the calling thread.
// The arguments go to the program as they are (no shell, no splitting). By
// default the child gets its own process group, so that a time-out ends
// whatever it started too. Only the child's own pid is waited for and no signal handler is
// installed, so several runners may work at once on different threads.
class ProcessRunner {
public:
    enum class Outcome {
        Exited,     // ended by itself: see exitCode
        Signalled,  // killed by a signal it did not expect: see signal
        TimedOut,   // still running at the time-out, then ended by us
        Stopped,    // ended by us because stopRequested said so
        NotStarted, // could not be started: see startError
    };

    struct Result {
        Outcome outcome = Outcome::NotStarted;
        int exitCode = -1;
        int signal = 0;
        // The end of what the child wrote on its standard error.
        std::string standardError;
        std::string startError;

        bool succeeded() const { return outcome == Outcome::Exited && exitCode == 0; }
    };

    struct Options {
        // Bytes written to the child's standard input, which is then closed;
        // without them the child reads from /dev/null.
        std::optional<std::string> standardInput;
        // Zero: wait as long as it takes.
        std::chrono::milliseconds timeout{0};
        // Between SIGTERM and SIGKILL when we end the child.
        std::chrono::milliseconds terminationGrace{2000};
        // Asked a few times a second while the child runs; true ends it.
        std::function<bool()> stopRequested;
        // False keeps the child in our process group, so that whoever ends us
        // ends it too; our own time-out then signals the child alone.
        bool ownProcessGroup = true;
        // Handed the child's standard output piece by piece as it comes, and
        // all the child wrote before it ended; false ends the child
        // (Outcome::Stopped).
        // Without it the child's standard output is this process's.
        std::function<bool(std::string_view)> standardOutput;
        // NAME=value, set for the child over this process's environment.
        std::vector<std::string> environment;
    };

    static Result run(const std::vector<std::string>& arguments, const Options& options);

    // Keeps this much of the child's standard error (its end).
    static constexpr std::size_t kMaxStandardError = 64 * 1024;
};

} // namespace platform
