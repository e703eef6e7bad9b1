#include "BackupToolDriver.h"

#include "BackupToolHost.h"
#include "PollUntil.h"
#include "iOSDeviceTypes.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "backuptool/BackupStaging.h"
#include "backuptool/BackupToolExit.h"
#include "backuptool/ManifestPlist.h"
#include "backuptool/SimulatedDeviceBackup.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

using platform::ProcessRunner;
using platform::mobiledevice::AfcLockOp;
using platform::mobiledevice::AfcOpenMode;

namespace {

const char* const kBackupFailedText =
    "Quenbar is not able to get data from the device. Make sure you are not syncing with iTunes at the same time or "
    "try to restart both your device and your computer.";
const char* const kEncryptedBackupText =
    "The Backup Password you have entered is invalid or Quenbar is not able to get data from the device. Make sure you "
    "are not syncing with iTunes at the same time or try to restart both your device and your computer. Error: "
    "extractFromBackup - command failed.";
const char* const kCommandFailedText =
    "Quenbar is not able to get data from the device. Make sure you are not syncing with iTunes at the same time or "
    "try to restart both your device and your computer. Error: extractFromBackup - command failed: ";
const char* const kNothingExtractedText =
    "Quenbar is not able to get data from the device. Make sure you are not syncing with iTunes at the same time or "
    "try to restart both your device and your computer. Path : ";
const std::string kCannotSaveBackupText = "Quenbar cannot save the device's backup in ";
const char* const kFreeSomeSpaceText = " Free some space, then click Refresh to try again.";
const char* const kDeviceLeftText =
    "The device was disconnected during the backup. Connect it again to make a new backup.";
const char* const kDamagedBackupText =
    " from the device's backup: the backup is damaged or incomplete. Click Refresh to make a new backup and try again.";
const char* const kNewerBackupText =
    "Quenbar is not able to read this backup: it was made by iOS 10 or later, whose backup format Quenbar does not "
    "read. Quenbar reads the backups of iOS 4 to 6.";
const char* const kRestoreFailedText =
    "Quenbar is not able to restore data. Make sure you are not syncing with iTunes at the same time or try to "
    "restart both your device and your computer.";
const char* const kOnlyIOS4Text = "Sorry, this feature is only available for iOS 4 !";
const char* const kNoRestartText =
    "The device did not come back after the restore. Reconnect it, then back it up to remove its tracking data from "
    "the backup too.";
const char* const kTrackingRemovedText = "Tracking Data Successfully Removed !";
const char* const kUpgradeText =
    "Quenbar is not able to get data from the device. You need to upgrade and install at least iOS 4 on your device.";

// The tool's standard input for `password`, which it is told to read there.
std::optional<std::string> passwordArgument(std::vector<std::string>& arguments,
                                            const std::optional<std::string>& password)
{
    if (!password)
        return std::nullopt;
    arguments.push_back("--password-stdin");
    // The tool drops one line end, so a password ending in one survives.
    return *password + "\n";
}

// Why the tool gave no answer, for an alert that has no earlier error to show.
std::string notRunReason(const ProcessRunner::Result& result, const std::string& workFolder)
{
    if (result.outcome == ProcessRunner::Outcome::TimedOut)
        return "the backup tool did not finish in time";
    if (!result.startError.empty())
        return result.startError;
    return workFolder.empty() ? "no private folder for the extracted item" : "no device";
}

// What the tool said of its failure: the last line of its standard error,
// without its name.
std::string toolReason(const std::string& standardError)
{
    std::string reason = standardError;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    reason.erase(0, reason.rfind('\n') + 1);
    const std::string name = "quenbar-backup: ";
    if (reason.compare(0, name.size(), name) == 0)
        reason.erase(0, name.size());
    return reason;
}

// Why no backup can be saved in `folder`, in the user's words; none when a
// file can be made there (the failure lies elsewhere). The tool makes missing
// folders, so the nearest existing one is tried.
std::optional<std::string> backupFolderProblem(const std::string& folder)
{
    std::filesystem::path place(folder);
    std::error_code ec;
    while (!std::filesystem::exists(std::filesystem::symlink_status(place, ec)) && place.has_relative_path())
        place = place.parent_path();
    const std::string shown = kCannotSaveBackupText + folder + ": ";
    const std::string retry = ", then click Refresh to try again.";
    if (!std::filesystem::is_directory(place, ec))
        return shown + place.string() + " is a file, not a folder. Move it away" + retry;
    std::string probe = (place / ".quenbar-write-test-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        return std::nullopt;
    }
    const int error = errno;
    if (error == EROFS || error == EACCES || error == EPERM)
        return shown + "the folder is read-only. Make it writable" + retry;
    if (error == ENOSPC || error == EDQUOT)
        return shown + "the disk is full." + kFreeSomeSpaceText;
    return shown + "the folder cannot be written (" + std::strerror(error) +
           "). Click Refresh to try again once it can.";
}

} // namespace

BackupToolDriver::BackupToolDriver(BackupToolHost& host) : BackupToolDriver(host, Settings()) {}

BackupToolDriver::BackupToolDriver(BackupToolHost& host, Settings settings)
    : m_host(host), m_settings(std::move(settings)), m_local(host)
{
    if (m_settings.toolPath.empty())
        m_settings.toolPath = defaultToolPath();
}

std::string BackupToolDriver::getBackupFolder()
{
    return platform::Paths::backupsDir();
}

std::string BackupToolDriver::defaultToolPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ((ec ? std::filesystem::path() : self.parent_path()) / "quenbar-backup").string();
}

void BackupToolDriver::fail(int code, const std::string& message)
{
    // Only the backup run that says so found the disk full.
    m_diskFull = false;
    m_host.setLatestErrorCode(code);
    m_host.setLatestErrorMessage(message);
}

std::string BackupToolDriver::manifestPath(const std::string& backupFolder, const std::string& deviceIdentifier) const
{
    const std::string root = backupFolder.empty() ? getBackupFolder() : backupFolder;
    const std::string device = deviceIdentifier.empty() ? m_host.deviceIdentifier() : deviceIdentifier;
    return root + "/" + device + "/Manifest.plist";
}

bool BackupToolDriver::isBackupEncrypted(const std::string& backupFolder, const std::string& deviceIdentifier)
{
    const platform::PlistPtr manifest = SRVD::readPropertyListFromFile(
        manifestPath(backupFolder, deviceIdentifier).c_str(), nullptr);
    return manifest && backupformat::ManifestPlist::isEncrypted(manifest.get());
}

bool BackupToolDriver::backupExists(const std::string& backupFolder, const std::string& deviceIdentifier)
{
    const int fd = ::open(manifestPath(backupFolder, deviceIdentifier).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

std::int64_t BackupToolDriver::getBackupDate(const std::string& backupFolder, const std::string& deviceIdentifier)
{
    if (!backupExists(backupFolder, deviceIdentifier))
        return 0;
    return m_local.getLocalModificationTime(manifestPath(backupFolder, deviceIdentifier));
}

// On a connection of our own, so that the session's moves between partitions
// never take the lock's file with them.
bool BackupToolDriver::lockSync()
{
    m_syncConnection = m_host.openMediaConnection();
    if (!m_syncConnection || !m_syncConnection->openFile(kLockSyncFile, AfcOpenMode::ReadWrite, m_syncLockFile)) {
        m_syncConnection.reset();
        return false;
    }
    platform::mobiledevice::AfcFileHandle syncing = 0;
    if (!m_syncConnection->lockFile(m_syncLockFile, AfcLockOp::ExclusiveNonBlocking)) {
        m_syncConnection->closeFile(m_syncLockFile);
        m_syncConnection.reset();
        return false;
    }
    if (!m_syncConnection->openFile(kSyncingFile, AfcOpenMode::WriteOnly, syncing)) {
        m_syncConnection->lockFile(m_syncLockFile, AfcLockOp::Unlock);
        m_syncConnection->closeFile(m_syncLockFile);
        m_syncConnection.reset();
        return false;
    }
    m_syncConnection->closeFile(syncing);
    return true;
}

void BackupToolDriver::unlockSync()
{
    if (!m_syncConnection)
        return;
    m_syncConnection->removePath(kSyncingFile);
    m_syncConnection->lockFile(m_syncLockFile, AfcLockOp::Unlock);
    m_syncConnection->closeFile(m_syncLockFile);
    m_syncConnection.reset();
}

ProcessRunner::Result BackupToolDriver::runCommand(const std::vector<std::string>& arguments,
                                                   std::chrono::milliseconds timeout,
                                                   const std::optional<std::string>& standardInput)
{
    ProcessRunner::Options options;
    options.timeout = timeout;
    options.terminationGrace = m_settings.terminationGrace;
    options.standardInput = standardInput;
    return ProcessRunner::run(arguments, options);
}

ProcessRunner::Result BackupToolDriver::runUnderSyncLock(const std::string& device, std::vector<std::string> arguments,
                                                         const std::string& backupFolder,
                                                         const std::optional<std::string>& password)
{
    if (device.empty() || !lockSync())
        return {};
    // idevicebackup2 takes the device's sync lock itself and gives up after a
    // few seconds when someone holds it: for a device on USB, our lock has
    // shown that nobody else is syncing and is handed over to it. A simulated
    // device is worked on without touching its lock, so ours stays on.
    if (!backupformat::SimulatedDeviceBackup::deviceFolder(device))
        unlockSync();
    if (!backupFolder.empty()) {
        arguments.push_back("--root");
        arguments.push_back(backupFolder);
    }
    const std::optional<std::string> input = passwordArgument(arguments, password);
    const ProcessRunner::Result result = runCommand(arguments, std::chrono::milliseconds(0), input);
    unlockSync();
    return result;
}

bool BackupToolDriver::backupDevice(const std::string& backupFolder)
{
    std::lock_guard lock(m_commandMutex);
    const std::string device = m_host.deviceIdentifier();
    const unsigned connection = m_host.connectionNumber();
    const ProcessRunner::Result result = runUnderSyncLock(device, {m_settings.toolPath, "--backup", "--target", device},
                                                          backupFolder, std::nullopt);
    m_diskFull = false;
    if (!result.succeeded()) {
        // A run cut short by the device leaving ends a moment before the session hears of it.
        const bool ran = result.outcome != ProcessRunner::Outcome::NotStarted;
        if (!device.empty() &&
            deviceLeft(device, connection, ran ? m_settings.departureWait : std::chrono::milliseconds(0))) {
            fail(iOSDeviceErrorBackup, kDeviceLeftText);
            return false;
        }
        const std::string folder = backupFolder.empty() ? getBackupFolder() : backupFolder;
        if (result.outcome == ProcessRunner::Outcome::Exited &&
            result.exitCode == static_cast<int>(BackupToolExit::DiskFull)) {
            // The tool names the disk, and the room it lacks when it knows.
            fail(iOSDeviceErrorBackup, kCannotSaveBackupText + folder + ": the disk is full. " +
                                           toolReason(result.standardError) + kFreeSomeSpaceText);
            m_diskFull = true;
            return false;
        }
        const std::optional<std::string> problem = backupFolderProblem(folder);
        fail(iOSDeviceErrorBackup, problem ? *problem : kBackupFailedText);
        return false;
    }
    m_backupDone = true;
    return true;
}

bool BackupToolDriver::restoreFromBackup(const std::string& backupFolder, const std::string& source,
                                         const std::optional<std::string>& password)
{
    std::lock_guard lock(m_commandMutex);
    const std::string device = m_host.deviceIdentifier();
    if (source.empty() ||
        !runUnderSyncLock(device, {m_settings.toolPath, "--target", device, "--source", source, "--restore"},
                          backupFolder, password)
             .succeeded()) {
        fail(iOSDeviceErrorBackup, kRestoreFailedText);
        return false;
    }
    return true;
}

bool BackupToolDriver::removeTrackingData(const std::string& backupFolder, const std::optional<std::string>& password)
{
    if (m_host.iosMajorVersion() != 4) {
        fail(iOSDeviceErrorBackup, kOnlyIOS4Text);
        return false;
    }
    const std::string device = m_host.deviceIdentifier();
    const std::string root = backupFolder.empty() ? getBackupFolder() : backupFolder;
    std::string stagingRoot;
    try {
        stagingRoot = platform::Paths::tempDir() + "/tracking-XXXXXX";
    } catch (const std::runtime_error&) {
        // No private folder: nothing can be staged.
    }
    if (device.empty() || stagingRoot.empty() || ::mkdtemp(stagingRoot.data()) == nullptr) {
        fail(iOSDeviceErrorBackup, kRestoreFailedText);
        return false;
    }
    std::string error;
    const unsigned connectionBefore = m_host.connectionNumber();
    const bool staged = backupformat::BackupStaging::copyWithout(root + "/" + device, stagingRoot + "/" + device,
                                                                 m_settings.trackingEntry, error);
    const bool restored = staged && restoreFromBackup(stagingRoot, device, password);
    m_local.removeLocalItem(stagingRoot);
    if (!staged)
        fail(iOSDeviceErrorBackup, std::string(kRestoreFailedText) + " " + error);
    if (!restored)
        return false;
    if (!waitForRestart(device, connectionBefore)) {
        fail(iOSDeviceErrorBackup, kNoRestartText);
        return false;
    }
    std::this_thread::sleep_for(m_settings.afterRestart);
    if (!backupDevice(backupFolder))
        return false;
    m_host.setStatusText(kTrackingRemovedText);
    return true;
}

bool BackupToolDriver::waitForRestart(const std::string& device, unsigned connectionBefore)
{
    return pollUntil(
        [&] { return m_host.connectionNumber() != connectionBefore && m_host.deviceIdentifier() == device; },
        m_settings.restartTimeout, m_settings.restartPoll);
}

bool BackupToolDriver::deviceLeft(const std::string& device, unsigned connectionBefore, std::chrono::milliseconds wait)
{
    return pollUntil(
        [&] { return m_host.connectionNumber() != connectionBefore || m_host.deviceIdentifier() != device; }, wait,
        m_settings.departurePoll);
}

bool BackupToolDriver::extractFromBackup(const std::string& domain, const std::string& relativePath,
                                         const std::string& destinationFolder,
                                         const std::optional<std::string>& password, const std::string& backupFolder,
                                         const std::string& deviceIdentifier)
{
    std::lock_guard lock(m_commandMutex);
    const std::string previousError = m_host.getLatestErrorMessage();
    const std::string device = deviceIdentifier.empty() ? m_host.deviceIdentifier() : deviceIdentifier;

    // A fresh private folder per call: nothing left by an earlier run, or by
    // another device's, can be taken for the item.
    std::string workFolder;
    try {
        workFolder = platform::Paths::tempDir() + "/extract-XXXXXX";
    } catch (const std::runtime_error&) {
        // No private folder: the extraction fails below like one whose command could not run.
    }
    if (!workFolder.empty() && ::mkdtemp(workFolder.data()) == nullptr)
        workFolder.clear();
    const std::string extracted = workFolder + "/" + LocalItems::lastPathComponent(relativePath);

    ProcessRunner::Result result;
    if (!workFolder.empty() && !device.empty()) {
        std::vector<std::string> arguments = {m_settings.toolPath, "--target", device,      "--source",  device,
                                              "--domain",          domain,     "--extract", relativePath};
        if (!backupFolder.empty()) {
            arguments.push_back("--root");
            arguments.push_back(backupFolder);
        }
        arguments.push_back("--output");
        arguments.push_back(workFolder);
        const std::optional<std::string> input = passwordArgument(arguments, password);
        result = runCommand(arguments, m_settings.extractionTimeout, input);
    }

    const bool copied = result.succeeded() && m_local.copyLocalItem(extracted, destinationFolder);
    if (!workFolder.empty())
        m_local.removeLocalItem(workFolder);
    if (copied)
        return true;

    const auto exitedWith = [&result](BackupToolExit status) {
        return result.outcome == ProcessRunner::Outcome::Exited && result.exitCode == static_cast<int>(status);
    };
    const std::string item = domain + "/" + relativePath;
    if (exitedWith(BackupToolExit::NewerFormat)) {
        fail(iOSDeviceErrorExtraction, kNewerBackupText);
    } else if (exitedWith(BackupToolExit::PasswordRefused)) {
        // Only the backup's keybag refusing the password is a wrong password.
        fail(iOSDeviceErrorEncryptedBackup, kEncryptedBackupText);
    } else if (m_host.iosMajorVersion() < 4) {
        fail(iOSDeviceErrorExtraction, kUpgradeText);
    } else if (result.outcome == ProcessRunner::Outcome::TimedOut ||
               result.outcome == ProcessRunner::Outcome::NotStarted) {
        fail(iOSDeviceErrorExtraction,
             kCommandFailedText + (previousError.empty() ? notRunReason(result, workFolder) : previousError));
    } else if (exitedWith(BackupToolExit::Failure)) {
        // The tool read the backup and found it wanting: a file that does not
        // decrypt or is cut short, a manifest that does not read.
        const std::string reason = toolReason(result.standardError);
        fail(iOSDeviceErrorExtraction,
             "Quenbar cannot read " + item + kDamagedBackupText + (reason.empty() ? "" : " Details : " + reason));
    } else {
        // The tool came to an end, by itself or by a crash, without the item.
        // Named as the backup knows it: the private folder it was meant for is gone.
        fail(iOSDeviceErrorExtraction, kNothingExtractedText + item);
    }
    return false;
}
