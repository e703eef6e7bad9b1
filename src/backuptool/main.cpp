#include "BackupCompleteness.h"
#include "BackupExtractor.h"
#include "BackupToolCommandLine.h"
#include "BackupToolExit.h"
#include "RealDeviceBackup.h"
#include "SimulatedDeviceBackup.h"
#include "StagedBackup.h"

#include "platform/Paths.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxPassword = 64 * 1024;

int fail(BackupToolExit status, const std::string& message)
{
    std::fprintf(stderr, "quenbar-backup: %s\n", message.c_str());
    return static_cast<int>(status);
}

std::optional<std::string> readPassword()
{
    std::string password;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0 || password.size() + static_cast<std::size_t>(count) > kMaxPassword)
            return std::nullopt;
        password.append(buffer, static_cast<std::size_t>(count));
    }
    if (!password.empty() && password.back() == '\n')
        password.pop_back();
    return password;
}

// The run writes into a copy of the last complete backup, which takes the
// backup's place only once the run has completed it, every file whole.
int backup(const BackupToolCommandLine& line, const std::string& root)
{
    std::string error;
    backupformat::StagedBackup staged(root, line.target);
    bool ok = staged.begin(error);
    if (ok) {
        const std::optional<std::string> simulated = backupformat::SimulatedDeviceBackup::deviceFolder(line.target);
        ok = simulated ? backupformat::SimulatedDeviceBackup::run(*simulated, line.target, staged.root(), error)
                       : RealDeviceBackup::run(line.target, staged.root(), error);
    }
    ok = ok && backupformat::BackupCompleteness::check(staged.root() + "/" + line.target, error) &&
         staged.commit(error);
    if (ok)
        return static_cast<int>(BackupToolExit::Success);
    // A run that ran out of room says so last, in the words the user reads.
    if (const std::optional<std::string> full = staged.diskFull()) {
        if (error != *full)
            std::fprintf(stderr, "quenbar-backup: %s\n", error.c_str());
        return fail(BackupToolExit::DiskFull, *full);
    }
    return fail(BackupToolExit::Failure, error);
}

int restore(const BackupToolCommandLine& line, const std::string& root, const std::optional<std::string>& password)
{
    std::string error;
    bool ok = false;
    if (const std::optional<std::string> simulated = backupformat::SimulatedDeviceBackup::deviceFolder(line.target)) {
        ok = backupformat::SimulatedDeviceBackup::restore(*simulated, root + "/" + line.source, password, error);
    } else {
        // idevicebackup2 reads the backup file by file as the device asks:
        // from a copy of its own, which a backup made meanwhile leaves whole.
        backupformat::StagedBackup snapshot(root, line.source);
        ok = snapshot.begin(error, backupformat::StagedBackup::Use::Snapshot) &&
             RealDeviceBackup::restore(line.target, line.source, snapshot.root(), password, error);
    }
    return ok ? static_cast<int>(BackupToolExit::Success) : fail(BackupToolExit::Failure, error);
}

int extract(const BackupToolCommandLine& line, const std::string& root, const std::optional<std::string>& password)
{
    using Status = backupformat::BackupExtractor::Status;
    const auto result = backupformat::BackupExtractor::extract(root + "/" + line.source, line.domain, line.extract,
                                                               line.output.empty() ? root : line.output, password);
    switch (result.status) {
    case Status::Extracted: return static_cast<int>(BackupToolExit::Success);
    case Status::NotFound: return fail(BackupToolExit::NotFound, result.message);
    case Status::PasswordRefused: return fail(BackupToolExit::PasswordRefused, result.message);
    case Status::NewerFormat: return fail(BackupToolExit::NewerFormat, result.message);
    case Status::Failed: break;
    }
    return fail(BackupToolExit::Failure, result.message);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const std::optional<BackupToolCommandLine> line = BackupToolCommandLine::parse(arguments, error);
    if (!line) {
        std::fprintf(stderr, "quenbar-backup: %s\n%s", error.c_str(), BackupToolCommandLine::usage());
        return static_cast<int>(BackupToolExit::Usage);
    }
    const std::string root = line->root.empty() ? platform::Paths::backupsDir() : line->root;
    std::optional<std::string> password;
    if (line->passwordOnStandardInput) {
        password = readPassword();
        if (!password)
            return fail(BackupToolExit::Failure, "cannot read the password from standard input");
    }
    switch (line->mode) {
    case BackupToolCommandLine::Mode::Backup: return backup(*line, root);
    case BackupToolCommandLine::Mode::Restore: return restore(*line, root, password);
    case BackupToolCommandLine::Mode::Extract: break;
    }
    return extract(*line, root, password);
}
