#pragma once

#include "ErrorInfo.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace SRVD {

// The keys of the file-flag dictionaries, each equal to its own name, and the
// flag word bits they stand for.
inline constexpr char SRVDFileFlagArchived[] = "SRVDFileFlagArchived";
inline constexpr char SRVDFileFlagHidden[] = "SRVDFileFlagHidden";
inline constexpr char SRVDFileFlagNoDump[] = "SRVDFileFlagNoDump";
inline constexpr char SRVDFileFlagOpaque[] = "SRVDFileFlagOpaque";
inline constexpr char SRVDFileFlagSystemAppendOnly[] = "SRVDFileFlagSystemAppendOnly";
inline constexpr char SRVDFileFlagSystemImmutable[] = "SRVDFileFlagSystemImmutable";
inline constexpr char SRVDFileFlagUserAppendOnly[] = "SRVDFileFlagUserAppendOnly";
inline constexpr char SRVDFileFlagUserImmutable[] = "SRVDFileFlagUserImmutable";

struct FileFlag {
    const char* key;
    std::uint32_t value;
};
inline constexpr FileFlag kFileFlags[] = {
    {SRVDFileFlagArchived, 0x10000},
    {SRVDFileFlagHidden, 0x8000},
    {SRVDFileFlagNoDump, 0x1},
    {SRVDFileFlagOpaque, 0x8},
    {SRVDFileFlagSystemAppendOnly, 0x40000},
    {SRVDFileFlagSystemImmutable, 0x20000},
    {SRVDFileFlagUserAppendOnly, 0x4},
    {SRVDFileFlagUserImmutable, 0x2},
};

// The error record of a failed flag call: code -1, message "NSPOSIXErrorDomain".
// The item's flags as a dictionary of the eight keys with booleans; empty, with
// an error record, when they cannot be read. Linux keeps only the no-dump,
// append-only and immutable flags (each append-only and each immutable key
// standing for the one flag); the others always read false.
std::optional<QVariantMap> flagsOfItemAtPath(const QString& path, ErrorInfo** error);
// Sets (any value but 0) or clears (0) the flag of each key present; absent
// keys keep their flag. False, with an error record, when the flags cannot be
// read or written.
bool setFlagsOfItemAtPath(const QVariantMap& flags, const QString& path, ErrorInfo** error);

// The entries directly inside a folder, hidden ones included; 0 when the path
// is not an existing folder.
std::uint64_t numberOfFilesInDirectory(const QString& path);
// The permission bits written as a decimal number that reads like octal
// (0644 gives 644; set-id and sticky bits spill into the hundreds); 0 on failure.
std::uint64_t octalPermissionsForItemAtPath(const QString& path);
// "rwxr-xr-x" and the like; null on failure.
QString humanReadablePermissionsForItemAtPath(const QString& path);

} // namespace SRVD
