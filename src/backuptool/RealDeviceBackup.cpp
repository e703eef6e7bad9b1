/*
 * Runs idevicebackup2 as a child process to back up a device or restore one, and turns the outcome
 * into a bool and an error text. A backup is judged first by how the process ended, then by what
 * it left on disk. While a backup runs, a callback given to the process runner polls the device's
 * presence and asks for a stop once it is gone; a restore has no such watch. A restore sets and
 * clears an environment variable of the whole process, so two of them must not overlap.
 */
#include "RealDeviceBackup.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/Plist.h"
#include "platform/ProcessRunner.h"

#include <libimobiledevice/libimobiledevice.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPresenceCheckInterval{1};
// One missed look can be usbmuxd restarting; two in a row is a device gone.
constexpr int kMissesForGone = 2;

// A failed stat of whatever kind gives no time, so a file that is missing and one that cannot be
// reached look the same to the callers.
std::optional<timespec> modificationTime(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_mtim;
}

// Two absent times count as equal: a manifest missing before and after a run is unchanged. One
// absent and one present differ, which is how a first backup passes.
bool sameTime(const std::optional<timespec>& a, const std::optional<timespec>& b)
{
    if (!a || !b)
        return !a && !b;
    // The nanoseconds let a rewrite within the same second show as a change, where the file system
    // records them.
    return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

// Where idevicebackup2 1.4 and later take a backup password first.
const char* const kPasswordVariable = "BACKUP_PASSWORD";
// What idevicebackup2 1.3 keeps of a line typed at its password prompt: the
// printable characters of the C locale, at most this many.
constexpr std::size_t kPromptLength = 255;

// The length is counted in bytes. The bytes of a non-ASCII UTF-8 character fall outside 0x20 to
// 0x7e whether char is signed or not, so "é" fails the test, while an empty password passes.
bool promptTakesWhole(const std::string& password)
{
    return password.size() <= kPromptLength &&
           std::all_of(password.begin(), password.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// Why idevicebackup2 did not do its work, after `what`.
std::string failureText(const std::string& what, const platform::ProcessRunner::Result& result)
{
    // No process ran, so there is neither an exit status nor error output to quote.
    if (result.outcome == platform::ProcessRunner::Outcome::NotStarted)
        return "cannot run idevicebackup2: " + result.startError;
    std::string text = what;
    if (result.outcome == platform::ProcessRunner::Outcome::Exited)
        text += " (exit status " + std::to_string(result.exitCode) + ")";
    if (!result.standardError.empty())
        text += ": " + result.standardError;
    return text;
}

} // namespace

// A list that cannot be read counts as an absent device, which is one reason run() waits for more
// than one miss.
bool RealDeviceBackup::devicePresent(const std::string& deviceIdentifier)
{
    idevice_info_t* devices = nullptr;
    int count = 0;
    if (idevice_get_device_list_extended(&devices, &count) != IDEVICE_E_SUCCESS)
        return false;
    bool present = false;
    for (int i = 0; i < count && !present; ++i)
        present = devices[i] && devices[i]->udid && deviceIdentifier == devices[i]->udid;
    // The udid strings belong to the list, so it is freed only once the comparison is done.
    idevice_device_list_extended_free(devices);
    return present;
}

bool RealDeviceBackup::run(const std::string& deviceIdentifier, const std::string& backupRoot, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(backupRoot, ec);
    const std::string folder = backupRoot + "/" + deviceIdentifier;
    const std::string manifest = folder + "/Manifest.plist";
    // Must be read before the child starts, as the folder may already hold an older manifest and
    // only a change in its time reveals a new one.
    const std::optional<timespec> manifestBefore = modificationTime(manifest);

    bool gone = false;
    int misses = 0;
    auto nextCheck = Clock::now();
    platform::ProcessRunner::Options options;
    options.ownProcessGroup = false;
    // However often this is called, the device list is read at most once a second; calls in
    // between answer false. With looks at 0, 1 and 2 seconds finding the device present, missing
    // and missing, misses goes 0, 1, 2 and the last look asks for the stop. A look that finds the
    // device sets the count back to 0.
    options.stopRequested = [&] {
        if (Clock::now() < nextCheck)
            return false;
        nextCheck = Clock::now() + kPresenceCheckInterval;
        misses = devicePresent(deviceIdentifier) ? 0 : misses + 1;
        gone = misses >= kMissesForGone;
        return gone;
    };
    const platform::ProcessRunner::Result result = platform::ProcessRunner::run(
        {"idevicebackup2", "-u", deviceIdentifier, "backup", backupRoot}, options);

    bool complete = false;
    // Tested before the result, since a child stopped for this reason fails too and its own text
    // would hide the cause.
    if (gone) {
        error = "the device went away during the backup";
    } else if (!result.succeeded()) {
        error = failureText("idevicebackup2 failed", result);
    } else {
        const platform::PlistPtr status = SRVD::readPropertyListFromFile((folder + "/Status.plist").c_str(), nullptr);
        const std::optional<std::string> snapshot = platform::plistString(status.get(), "SnapshotState");
        const std::optional<timespec> manifestAfter = modificationTime(manifest);
        // An exit status of 0 is not enough. A manifest timed 100 before and after means nothing
        // new was finished; none before and one after passes. A missing SnapshotState is no
        // objection, but one other than "finished" is.
        complete = manifestAfter && !sameTime(manifestBefore, manifestAfter) && (!snapshot || *snapshot == "finished");
        if (!complete)
            error = "idevicebackup2 ended without a complete backup in " + folder;
    }
    return complete;
}

bool RealDeviceBackup::restore(const std::string& deviceIdentifier, const std::string& sourceIdentifier,
                               const std::string& backupRoot, const std::optional<std::string>& password,
                               std::string& error)
{
    platform::ProcessRunner::Options options;
    options.ownProcessGroup = false;
    std::vector<std::string> arguments = {"idevicebackup2", "-u", deviceIdentifier, "-s", sourceIdentifier};
    // Only an absent password skips this branch; an empty one still goes to the prompt, as a bare
    // line end.
    if (password) {
        // Typed at its prompt (-i) through its standard input, the line end
        // included: a prompt that meets the end of its input without one
        // reads for ever.
        arguments.push_back("-i");
        options.standardInput = *password + "\n";
        ::setenv(kPasswordVariable, password->c_str(), 1);
    } else {
        ::unsetenv(kPasswordVariable);
    }
    // The command word follows the options gathered so far, -i among them, and the backup root
    // comes last.
    for (const char* argument : {"restore", "--system", "--remove"})
        arguments.push_back(argument);
    arguments.push_back(backupRoot);
    const platform::ProcessRunner::Result result = platform::ProcessRunner::run(arguments, options);
    ::unsetenv(kPasswordVariable);
    if (!result.succeeded()) {
        error = failureText("idevicebackup2 could not restore the backup", result);
        // The hint appears only for a password the prompt would alter: one of 300 letters would
        // lose its last 45.
        if (password && !promptTakesWhole(*password))
            error += " (idevicebackup2's password prompt keeps only printable ASCII characters, at most " +
                     std::to_string(kPromptLength) + " of them: a longer password, or one with other characters, " +
                     "reaches the device changed unless idevicebackup2 reads " + kPasswordVariable + ")";
    }
    return result.succeeded();
}
