/*
 * Turns the argument list into a filled BackupToolCommandLine, or into an error text and no value.
 * One pass collects the options in any order and notes each in a map; the checks that depend on
 * several options follow once all are known. Extraction has no switch of its own: it is what
 * remains when neither --backup nor --restore is given, and it needs both a domain and a path.
 */
#include "BackupToolCommandLine.h"

#include <map>

namespace {

// The identifier becomes a folder name under the backups root, so a slash, "." or ".." would point
// somewhere other than a device's folder.
bool isDeviceIdentifier(const std::string& text)
{
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos;
}

} // namespace

const char* BackupToolCommandLine::usage()
{
    return "usage: quenbar-backup --backup --target UDID [--root FOLDER]\n"
           "       quenbar-backup --target UDID [--source UDID] --domain DOMAIN --extract PATH\n"
           "                      [--root FOLDER] [--output FOLDER] [--password-stdin]\n"
           "       quenbar-backup --target UDID [--source UDID] --restore [--root FOLDER] [--password-stdin]\n";
}

std::optional<BackupToolCommandLine> BackupToolCommandLine::parse(const std::vector<std::string>& arguments,
                                                                  std::string& error)
{
    BackupToolCommandLine line;
    bool backup = false;
    bool restore = false;
    // The pointers lead into the local `line`, so storing a value through the map fills the field
    // directly.
    std::map<std::string, std::string*> valued = {{"--target", &line.target}, {"--source", &line.source},
                                                  {"--domain", &line.domain}, {"--extract", &line.extract},
                                                  {"--root", &line.root},     {"--output", &line.output}};
    std::map<std::string, bool> seen;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only options are noted here. A value is skipped by the ++i below, so "--domain X
        // --extract X" is no duplicate.
        if (seen[argument]) {
            error = argument + " is given twice";
            return std::nullopt;
        }
        seen[argument] = true;
        if (argument == "--backup") {
            backup = true;
        } else if (argument == "--restore") {
            restore = true;
        } else if (argument == "--password-stdin") {
            line.passwordOnStandardInput = true;
        } else if (argument == "--password") {
            error = "a password is never taken from the command line: use --password-stdin";
            return std::nullopt;
        } else if (const auto option = valued.find(argument); option != valued.end()) {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                error = argument + " needs a value";
                return std::nullopt;
            }
            *option->second = arguments[++i];
        } else {
            error = "unknown argument " + argument;
            return std::nullopt;
        }
    }
    // Done after the loop because --source and --target may come in either order. Without --target
    // both stay empty and the next check refuses them.
    if (line.source.empty())
        line.source = line.target;
    if (!isDeviceIdentifier(line.target) || !isDeviceIdentifier(line.source)) {
        error = "--target (and --source) must name a device";
        return std::nullopt;
    }
    if (backup && restore) {
        error = "either --backup or --restore";
        return std::nullopt;
    }
    if (restore) {
        if (seen["--domain"] || seen["--extract"] || seen["--output"]) {
            error = "--restore takes only --target, --source, --root and --password-stdin";
            return std::nullopt;
        }
        line.mode = Mode::Restore;
        return line;
    }
    if (backup) {
        // This asks `seen` and not the fields: line.source already holds the target's identifier
        // here even when --source was not given.
        if (seen["--source"] || seen["--domain"] || seen["--extract"] || seen["--output"] || seen["--password-stdin"]) {
            error = "--backup takes only --target and --root";
            return std::nullopt;
        }
        line.mode = Mode::Backup;
        return line;
    }
    // An option never given and a missing mode look alike here, so the message names all three
    // modes.
    if (line.domain.empty() || line.extract.empty()) {
        error = "either --backup, --restore, or --domain with --extract";
        return std::nullopt;
    }
    line.mode = Mode::Extract;
    return line;
}
