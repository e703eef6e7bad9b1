#include "RealDeviceBackup.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/Plist.h"
#include "platform/ProcessRunner.h"

#include <libimobiledevice/libimobiledevice.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPresenceCheckInterval{1};
// One missed look can be usbmuxd restarting; two in a row is a device gone.
constexpr int kMissesForGone = 2;

std::optional<timespec> modificationTime(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_mtim;
}

bool sameTime(const std::optional<timespec>& a, const std::optional<timespec>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

// Why idevicebackup2 did not do its work, after `what`.
std::string failureText(const std::string& what, const platform::ProcessRunner::Result& result)
{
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

bool RealDeviceBackup::devicePresent(const std::string& deviceIdentifier)
{
    idevice_info_t* devices = nullptr;
    int count = 0;
    if (idevice_get_device_list_extended(&devices, &count) != IDEVICE_E_SUCCESS)
        return false;
    bool present = false;
    for (int i = 0; i < count && !present; ++i)
        present = devices[i] && devices[i]->udid && deviceIdentifier == devices[i]->udid;
    idevice_device_list_extended_free(devices);
    return present;
}

bool RealDeviceBackup::run(const std::string& deviceIdentifier, const std::string& backupRoot, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(backupRoot, ec);
    const std::string folder = backupRoot + "/" + deviceIdentifier;
    const std::string manifest = folder + "/Manifest.plist";
    const std::optional<timespec> manifestBefore = modificationTime(manifest);

    bool gone = false;
    int misses = 0;
    auto nextCheck = Clock::now();
    platform::ProcessRunner::Options options;
    options.ownProcessGroup = false;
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
    if (gone) {
        error = "the device went away during the backup";
    } else if (!result.succeeded()) {
        error = failureText("idevicebackup2 failed", result);
    } else {
        const platform::PlistPtr status = SRVD::readPropertyListFromFile((folder + "/Status.plist").c_str(), nullptr);
        const std::optional<std::string> snapshot = platform::plistString(status.get(), "SnapshotState");
        const std::optional<timespec> manifestAfter = modificationTime(manifest);
        complete = manifestAfter && !sameTime(manifestBefore, manifestAfter) && (!snapshot || *snapshot == "finished");
        if (!complete)
            error = "idevicebackup2 ended without a complete backup in " + folder;
    }
    return complete;
}

bool RealDeviceBackup::restore(const std::string& deviceIdentifier, const std::string& sourceIdentifier,
                               const std::string& backupRoot, std::string& error)
{
    platform::ProcessRunner::Options options;
    options.ownProcessGroup = false;
    const platform::ProcessRunner::Result result = platform::ProcessRunner::run(
        {"idevicebackup2", "-u", deviceIdentifier, "-s", sourceIdentifier, "restore", "--system", "--remove",
         backupRoot},
        options);
    if (!result.succeeded())
        error = failureText("idevicebackup2 could not restore the backup", result);
    return result.succeeded();
}
