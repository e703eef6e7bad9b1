#pragma once

#include <optional>
#include <string>
#include <vector>

// The command lines of quenbar-backup:
//   --backup --target <udid> [--root <backups folder>]
//   --target <udid> [--source <udid>] --domain <domain> --extract <relative path>
//       [--root <backups folder>] [--output <folder>] [--password-stdin]
//   --target <udid> [--source <udid>] --restore [--root <backups folder>] [--password-stdin]
// The backup of <udid> is <root>/<udid>; a restore puts the source's backup
// on the target device; an extracted item lands in the output
// folder (by default the root) under the last component of its path. The
// password of an encrypted backup, to extract from it or restore it, is read
// from standard input, never taken from the command line.
class BackupToolCommandLine {
public:
    enum class Mode { Backup, Extract, Restore };

    static std::optional<BackupToolCommandLine> parse(const std::vector<std::string>& arguments, std::string& error);
    static const char* usage();

    Mode mode = Mode::Backup;
    std::string target;
    std::string source; // the target's when not given
    std::string domain;
    std::string extract;
    std::string root;   // empty: the default backups folder
    std::string output; // empty: the root
    bool passwordOnStandardInput = false;
};
