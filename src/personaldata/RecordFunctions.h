#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

// Helpers shared by the personal-data records, their writers and the reader.

// Seconds since 1970 as local date text: `format` when given, else "%x %X" with
// time or "%x" without, in the date locale set below. Nothing for 0 and -1 and
// when the time has no local representation.
std::optional<std::string> getFormattedDate(std::int64_t seconds, bool withTime, const char* format = nullptr);

// The same, as the calendar date and time in UTC: for values the device stores
// as a day (birthdays), which must not move with the computer's time zone.
std::optional<std::string> getFormattedUTCDate(std::int64_t seconds, const char* format);

// Chooses the time locale of the date texts ("" = the environment's). The
// process locale is never touched, so formatting on other threads is safe.
// False, keeping the previous one, when the locale is not installed.
bool setFormattedDateLocale(const std::string& localeName);

// A whole local file; nothing when it cannot be read or is empty.
std::optional<std::string> readFileContents(const std::string& path);

// A SHA-256 of the files' contents, each preceded by its size; a missing file
// counts apart from an empty one. Tells whether local copies changed between reads.
std::string fileContentsDigest(std::initializer_list<std::string> paths);

// SRVD::replaceAll over a std::string; returns the number of replacements.
int replaceAllInString(std::string& text, const char* search, const char* replacement);

// The last path component of a name taken from a database, when it is safe to
// use as a file name here: not empty, not "." or "..", no NUL, within NAME_MAX,
// and the path does not climb with "..". Whatever folder the path names is
// dropped.
std::optional<std::string> checkedBaseName(const std::string& name);
